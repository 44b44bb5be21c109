/*
 * Draws the whole set of floating panel pictures in one call. A local lambda covers each repeated
 * kind of picture and is called for every name of that kind straight after its definition. Buttons
 * with states go through Strip, the others are painted on a Canvas of their own, and all end in
 * SavePng. The pictures do not depend on one another, but the pass must have been started.
 */
#include "launcher/ui/res/artwork/floating_panel.h"

#include <cmath>
#include <numbers>

#include <QLinearGradient>
#include <QPainterPath>

#include "launcher/ui/res/artwork/artwork_kit.h"
#include "launcher/ui/res/artwork/buttons.h"

namespace artwork {

void FloatingPanelPictures() {
  // Borrowed from the large buttons to hold the two gradient colours; small_button draws its own
  // translucent gold rim.
  BigButtonStyle plain{QColor(40, 54, 92), QColor(18, 26, 48), kGold};
  auto small_button = [&](const char* name, const QString& label) {
    SavePng(Strip(120, 32, 3,
                  [&](QPainter& p, const QRectF& r, int s) {
                    const QRectF body = r.adjusted(1.5, 1.5, -1.5, -1.5);
                    QLinearGradient fill(0, body.top(), 0, body.bottom());
                    // Hover lightens just the top of the gradient and pressing darkens just the
                    // bottom, so the other end keeps its colour in each case.
                    fill.setColorAt(0, s == kHover ? plain.top.lighter(130) : plain.top);
                    fill.setColorAt(1, s == kPressed ? plain.bottom.darker(130) : plain.bottom);
                    p.setBrush(fill);
                    p.setPen(QPen(Alpha(kGold, s == kHover ? 220 : 150), 1));
                    p.drawPath(Rounded(body, 5));
                    CenteredText(p, r, label, Font(kCjkFamily, 13),
                                 s == kHover ? Qt::white : kCream,
                                 QPointF(0, s == kPressed ? 1 : 0));
                  }),
            name);
  };
  small_button("IMG_XUANFU_QV2_MULTI_WIN", QStringLiteral("二代多开"));
  small_button("IMG_XUANFU_QV3_MULTI_WIN", QStringLiteral("三代多开"));
  small_button("IMG_XUANFU_QV2_REG", QStringLiteral("二代注册"));
  small_button("IMG_XUANFU_QV3_REG", QStringLiteral("三代注册"));

  auto label_picture = [&](const char* name, const QString& label) {
    QImage image = Canvas(120, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(8, 12, 24, 200));
    p.drawPath(Rounded(QRectF(0.5, 0.5, 119, 31), 5));
    p.setBrush(kGold);
    // The dot spans x 11 to 17, which leaves 7 pixels before the text starts at 24.
    p.drawEllipse(QPointF(14, 16), 3, 3);
    p.setFont(Font(kCjkFamily, 13));
    // Text is drawn with the pen, which was switched off for the backing and the dot; without this
    // line the label would not appear.
    p.setPen(kCream);
    p.drawText(QRectF(24, 0, 96, 32), Qt::AlignLeft | Qt::AlignVCenter, label);
    p.end();
    SavePng(image, name);
  };
  label_picture("IMG_XUANFU_GAME_NOTICE", QStringLiteral("游戏公告"));
  label_picture("IMG_XUANFU_TIPS", QStringLiteral("温馨提示"));

  auto panel = [&](const char* name, int w, int h) {
    QImage image = Canvas(w, h);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, h);
    fill.setColorAt(0, QColor(18, 26, 48, 236));
    fill.setColorAt(1, QColor(8, 12, 24, 244));
    p.setBrush(fill);
    p.setPen(QPen(Alpha(kGold, 170), 1));
    // Starting at 0.5 and taking 1 off the size centres the rim on the outermost pixels. For a
    // width of 200 its lines run at x = 0.5 and 199.5, so none of the stroke falls outside the
    // picture.
    p.drawPath(Rounded(QRectF(0.5, 0.5, w - 1, h - 1), 6));
    p.end();
    SavePng(image, name);
  };
  panel("IMG_XUANFU_LIST_BG", 200, 300);
  panel("IMG_XUANFU_TIP_BG", 240, 120);

  auto arrow = [&](const char* name, bool up) {
    QImage image = Canvas(24, 12);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Swapping the heights 3 and 9 turns the arrow over. Pointing up, it runs (4, 9), (12, 3),
    // (20, 9). The 2-pixel round pen adds 1 on every side, so it stays within y 2 to 10 of the
    // 12-pixel canvas.
    path.moveTo(4, up ? 9 : 3);
    path.lineTo(12, up ? 3 : 9);
    path.lineTo(20, up ? 9 : 3);
    p.setPen(QPen(kGold, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The path is left open and the painter has no brush by default, so this gives a bare chevron
    // and not a filled triangle.
    p.drawPath(path);
    p.end();
    SavePng(image, name);
  };
  arrow("IMG_XUANFU_SHANG", true);
  arrow("IMG_XUANFU_XIA", false);

  SavePng(Strip(26, 26, 3,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QPointF c = r.center();
                  p.setPen(Qt::NoPen);
                  // Hover lays a light veil over the background, while the other two states darken
                  // it, pressed more strongly than normal.
                  p.setBrush(s == kHover ? QColor(255, 255, 255, 44)
                                         : QColor(0, 0, 0, s == kPressed ? 110 : 70));
                  p.drawEllipse(c, 12, 12);
                  // A gear.
                  QPainterPath gear;
                  for (int i = 0; i < 32; ++i) {
                    // The points come in groups of four, two on the outer radius and two on the
                    // inner one, so 32 points make eight teeth. Neighbouring points are 11.25
                    // degrees apart.
                    const double radius = i % 4 < 2 ? 7.6 : 5.4;
                    const double angle = i * std::numbers::pi / 16;
                    const QPointF pt =
                        c + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
                    i ? gear.lineTo(pt) : gear.moveTo(pt);
                  }
                  gear.closeSubpath();
                  QPainterPath hole;
                  hole.addEllipse(c, 2.4, 2.4);
                  p.setBrush(s == kNormal ? QColor(226, 212, 180) : Qt::white);
                  // Cutting the hole out of the gear lets the disc underneath show through,
                  // whatever colour the state gave it.
                  p.drawPath(gear.subtracted(hole));
                }),
          "IMG_BTN_OPTIONS");
}

}  // namespace artwork
