/*
 * Draws the dialog frame and the message box marks, each on a single canvas of its own rather than
 * as a strip of states. Both functions open a painter on a Canvas, draw with the shared helpers,
 * end the painter and pass the image to SavePng, so a pass must already have begun.
 */
#include "launcher/ui/res/artwork/dialog_pictures.h"

#include <QLinearGradient>
#include <QPainterPath>

#include "launcher/ui/res/artwork/artwork_kit.h"

namespace artwork {

void DialogFrame() {
  constexpr int kSize = 64;
  QImage image = Canvas(kSize, kSize);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The panel spans 6 to 58 of the 64 pixels. The 6 pixels left on each side match the shadow's
  // spread, so the shadow fades out right at the picture's edge instead of being cut.
  DarkPanel(p, {QRectF(6, 6, kSize - 12, kSize - 12), 6, 6, 160, QColor(22, 32, 58),
                QColor(12, 18, 34), QColor(150, 112, 52), 3, 4, 50});
  // Drawing has to be finished before the image is converted and written.
  p.end();
  SavePng(image, "IMG_DLG_FRAME");
}

void MessageBoxIcons() {
  struct Mark {
    const char* name;
    QColor color;
    QString glyph;
    bool triangle;
  } marks[] = {
      {"IMG_MSGBOX_INFO", QColor(70, 140, 210), QStringLiteral("i"), false},
      {"IMG_MSGBOX_WARNING", QColor(226, 160, 40), QStringLiteral("!"), true},
      {"IMG_MSGBOX_ERROR", QColor(200, 62, 50), QStringLiteral("×"), false},
  };
  for (const Mark& m : marks) {
    QImage image = Canvas(36, 36);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QPainterPath shape;
    if (m.triangle) {
      shape.moveTo(18, 3);
      shape.lineTo(34, 32);
      shape.lineTo(2, 32);
      shape.closeSubpath();
    } else {
      shape.addEllipse(QPointF(18, 18), 15.5, 15.5);
    }
    QLinearGradient fill(0, 2, 0, 34);
    fill.setColorAt(0, m.color.lighter(125));
    fill.setColorAt(1, m.color.darker(120));
    p.setPen(QPen(Alpha(kGoldLight, 200), 1.2));
    p.setBrush(fill);
    p.drawPath(shape);
    // A triangle has most of its room near the base, so its glyph is centred at y = 21 instead of
    // 18, in a smaller font that stays between the sloping sides.
    const QRectF box = m.triangle ? QRectF(2, 10, 32, 22) : QRectF(2, 2, 32, 32);
    CenteredText(p, box, m.glyph, Font(kSerifFamily, m.triangle ? 18 : 22, QFont::Bold), Qt::white);
    p.end();
    SavePng(image, m.name);
  }
}

}  // namespace artwork
