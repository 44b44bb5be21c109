/*
 * Draws the word mark and the shield emblem as vector shapes and saves the emblem at the icon
 * sizes. Letters are turned into painter paths, so the same shape can be stroked for shadow and
 * outline and then filled with a gradient. The word mark paints straight into the caller's picture
 * and leaves pen, brush and font changed, while the emblem restores the painter it was given. The
 * icon loop gives each size a canvas of its own instead of shrinking one large picture.
 */
#include "launcher/ui/res/artwork/logo_and_icons.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainterPath>

#include "launcher/ui/res/artwork/artwork_kit.h"

namespace artwork {

void Logo(QPainter& p) {
  // "ARDUNE" in gold with a dark outline, and the 3 in a ring beside it.
  const QFont title = Font(kSerifFamily, 92, QFont::Bold);
  QPainterPath word;
  word.addText(QPointF(112, 268), title, QStringLiteral("ARDUNE"));
  // The ring, the 3 and the right ends of the tag lines are placed from this box, so they follow
  // the width the font really gives the word.
  const QRectF bounds = word.boundingRect();
  // Six strokes, from 13.2 pixels wide down to 2.2, all at alpha 28. They overlap most next to the
  // letters, so the shadow is darkest there and fades outwards.
  for (int i = 6; i >= 1; --i) {
    p.setPen(QPen(QColor(0, 0, 0, 28), i * 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(word.translated(0, 3));
  }
  // The stroke is centred on the letter's edge. The gold fill painted afterwards covers its inner
  // half, which leaves 2 pixels of outline outside.
  p.setPen(QPen(QColor(40, 24, 8), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(word);
  // The gradient is in picture coordinates, not relative to a shape, so the ring and the 3 painted
  // with it later change colour at the same heights as the word.
  QLinearGradient gold(0, bounds.top(), 0, bounds.bottom());
  gold.setColorAt(0, QColor(255, 244, 204));
  gold.setColorAt(0.45, kGold);
  gold.setColorAt(0.55, QColor(196, 142, 62));
  gold.setColorAt(1, QColor(250, 214, 140));
  p.setPen(Qt::NoPen);
  p.setBrush(gold);
  p.drawPath(word);

  const QPointF ring_centre(bounds.right() + 62, bounds.center().y() + 2);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(40, 24, 8), 9));
  p.drawEllipse(ring_centre, 44, 44);
  p.setPen(QPen(gold, 5));
  p.drawEllipse(ring_centre, 44, 44);
  p.setPen(QPen(Alpha(kGold, 120), 1.2));
  p.drawEllipse(ring_centre, 36, 36);
  QPainterPath three;
  const QFont digit = Font(kSerifFamily, 70, QFont::Bold);
  const QRectF digit_box = QFontMetricsF(digit).tightBoundingRect(QStringLiteral("3"));
  // Text starts at its baseline, not at its middle. Subtracting the centre of the digit's tight
  // box gives the baseline point that puts its ink in the centre of the ring.
  three.addText(ring_centre - digit_box.center(), digit, QStringLiteral("3"));
  p.setPen(QPen(QColor(40, 24, 8), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(three);
  p.setPen(Qt::NoPen);
  p.setBrush(gold);
  p.drawPath(three);

  // Tag lines.
  p.setPen(QPen(Alpha(kGold, 150), 1));
  p.drawLine(QPointF(116, 306), QPointF(250, 306));
  p.drawLine(QPointF(448, 306), QPointF(ring_centre.x() + 44, 306));
  QFont caps = Font(kSerifFamily, 15, QFont::DemiBold);
  caps.setLetterSpacing(QFont::AbsoluteSpacing, 5);
  p.setFont(caps);
  p.setPen(QColor(238, 222, 180));
  p.drawText(QRectF(250, 296, 198, 20), Qt::AlignCenter, QStringLiteral("SUNFOLD"));
  QFont cjk = Font(kCjkFamily, 24);
  cjk.setLetterSpacing(QFont::AbsoluteSpacing, 8);
  OutlinedText(p, QRectF(112, 322, ring_centre.x() + 44 - 112, 36),
               QStringLiteral("奇幻大陆 · 再启征程"), cjk, QColor(246, 236, 214),
               QColor(10, 8, 20, 180), 3);
}

void DrawEmblem(QPainter& p, double size) {
  // A shield with the A of Ardune and a small 3.
  const double k = size / 256.0;
  p.save();
  p.scale(k, k);
  QPainterPath shield;
  // Four curves, clockwise from the top middle and mirrored about x = 128: the right corner at 236
  // answers the left one at 20. Move points in pairs to keep the shield even.
  shield.moveTo(128, 12);
  shield.cubicTo(176, 34, 212, 36, 236, 34);
  shield.cubicTo(236, 140, 206, 206, 128, 246);
  shield.cubicTo(50, 206, 20, 140, 20, 34);
  shield.cubicTo(44, 36, 80, 34, 128, 12);
  QLinearGradient metal(0, 12, 0, 246);
  metal.setColorAt(0, QColor(255, 240, 196));
  metal.setColorAt(0.5, kGold);
  metal.setColorAt(1, kGoldDeep);
  p.setPen(QPen(QColor(40, 24, 8), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(metal);
  p.drawPath(shield);
  QPainterPath inner;
  inner.moveTo(128, 38);
  inner.cubicTo(166, 54, 196, 58, 214, 56);
  inner.cubicTo(212, 140, 188, 190, 128, 222);
  inner.cubicTo(68, 190, 44, 140, 42, 56);
  inner.cubicTo(60, 58, 90, 54, 128, 38);
  QLinearGradient night(0, 38, 0, 222);
  night.setColorAt(0, QColor(30, 46, 92));
  night.setColorAt(1, kNight);
  p.setPen(Qt::NoPen);
  p.setBrush(night);
  p.drawPath(inner);
  QPainterPath letter;
  const QFont font = Font(kSerifFamily, 150, QFont::Bold);
  const QRectF box = QFontMetricsF(font).tightBoundingRect(QStringLiteral("A"));
  letter.addText(QPointF(128, 136) - box.center(), font, QStringLiteral("A"));
  p.setBrush(metal);
  p.drawPath(letter);
  // At size 24 the digit's font size of 54 would shrink to about 5, too small to read.
  if (size >= 32) {
    p.setBrush(kGoldLight);
    const QFont digit = Font(kSerifFamily, 54, QFont::Bold);
    const QRectF dbox = QFontMetricsF(digit).tightBoundingRect(QStringLiteral("3"));
    QPainterPath three;
    three.addText(QPointF(176, 188) - dbox.center(), digit, QStringLiteral("3"));
    p.setPen(QPen(kNight, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(three);
    p.setPen(Qt::NoPen);
    // Filled a second time without a pen, to cover the half of the dark stroke that lies inside
    // the digit. The outer half sets the 3 off from the A behind it.
    p.drawPath(three);
  }
  p.restore();
}

void Icons() {
  // The icon group has its own sizes for every screen.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    // Tested at the first size already, so any other pass skips the whole loop and goes on to the
    // corner icon, which is drawn in every pass.
    if (PassScale() != 1)
      break;
    QImage image = Canvas(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    DrawEmblem(p, size);
    p.end();
    Save(image, QStringLiteral("icon/ICON_LOGO_%1.png").arg(size));
  }
  QImage corner = Canvas(48, 48);
  QPainter p(&corner);
  p.setRenderHint(QPainter::Antialiasing);
  DrawEmblem(p, 48);
  p.end();
  SavePng(corner, "IMG_MAIN_QV_CORNER_ICON");
}

}  // namespace artwork
