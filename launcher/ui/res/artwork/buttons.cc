/*
 * Draws every button as a strip of equal cells, one per state, and saves it under the given name.
 * Each function passes Strip a lambda, which is called once per state with that state's cell, and
 * hands the finished image to SavePng. The state number picks colours and, in several buttons, a
 * 1-pixel downward shift when pressed. The lambdas capture by reference, which holds because Strip
 * has called them all before it returns. BeginPass must have set the scale and directory
 * beforehand.
 */
#include "launcher/ui/res/artwork/buttons.h"

#include <cmath>
#include <numbers>

#include <QLinearGradient>
#include <QPainterPath>

#include "launcher/ui/res/artwork/artwork_kit.h"

namespace artwork {

void LinkButton(const char* name, const QString& label) {
  SavePng(Strip(89, 32, 3,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QRectF body = r.adjusted(3, 3, -3, -3);
                  if (s == kHover) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(Alpha(kGold, 38));
                    p.drawPath(Rounded(body, 4));
                    p.setBrush(kGold);
                    // A 36-pixel underline centred in the cell, from 5 to 3 pixels above its
                    // bottom edge. In the hover cell, which starts at x = 89, it runs from 115.5
                    // to 151.5.
                    p.drawRoundedRect(QRectF(r.center().x() - 18, r.bottom() - 5, 36, 2), 1, 1);
                  } else if (s == kPressed) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(QColor(0, 0, 0, 70));
                    p.drawPath(Rounded(body, 4));
                  }
                  // Indexed directly by the state, so it needs as many entries as the strip has
                  // cells; a fourth state would read past the end.
                  const QColor colors[] = {QColor(236, 226, 200), QColor(255, 224, 150),
                                           QColor(206, 160, 86)};
                  OutlinedText(p, r.translated(0, s == kPressed ? 1 : 0), label,
                               Font(kCjkFamily, 15), colors[s], QColor(0, 0, 0, 110), 2.2);
                }),
          name);
}

void SystemButton(const char* name, bool close) {
  SavePng(Strip(26, 26, 3,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QPointF c = r.center();
                  p.setPen(Qt::NoPen);
                  if (s != kNormal) {
                    const QColor fill =
                        close ? (s == kHover ? QColor(200, 70, 58) : QColor(150, 46, 38))
                              : (s == kHover ? QColor(255, 255, 255, 44) : QColor(0, 0, 0, 90));
                    p.setBrush(fill);
                    // A radius of 12 in a 26-pixel cell leaves 1 pixel free all round.
                    p.drawEllipse(c, 12, 12);
                  } else {
                    p.setBrush(QColor(0, 0, 0, 70));
                    p.drawEllipse(c, 12, 12);
                  }
                  p.setPen(QPen(Alpha(kGold, s == kNormal ? 120 : 60), 1));
                  p.setBrush(Qt::NoBrush);
                  // The 1-pixel pen at radius 11.5 covers radii 11 to 12, so the ring's outer edge
                  // coincides with that of the disc beneath.
                  p.drawEllipse(c, 11.5, 11.5);
                  const QColor glyph = s == kNormal ? QColor(226, 212, 180) : QColor(255, 255, 255);
                  p.setPen(QPen(glyph, 2, Qt::SolidLine, Qt::RoundCap));
                  if (close) {
                    // The strokes end about 6.4 pixels from the centre and their round caps add 1
                    // more, which stays well within the ring.
                    p.drawLine(c + QPointF(-4.5, -4.5), c + QPointF(4.5, 4.5));
                    p.drawLine(c + QPointF(4.5, -4.5), c + QPointF(-4.5, 4.5));
                  } else {
                    p.drawLine(c + QPointF(-5, 0.5), c + QPointF(5, 0.5));
                  }
                }),
          name);
}

void FamousButton() {
  SavePng(Strip(110, 30, 3,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QRectF pill = r.adjusted(1.5, 1.5, -1.5, -1.5);
                  QLinearGradient fill(0, pill.top(), 0, pill.bottom());
                  // One opacity serves both ends of the gradient: the pill is most solid when
                  // pressed and most see-through at rest.
                  const int a = s == kHover ? 150 : s == kPressed ? 200 : 110;
                  fill.setColorAt(0, QColor(60, 44, 20, a));
                  fill.setColorAt(1, QColor(24, 16, 8, a));
                  p.setBrush(fill);
                  p.setPen(QPen(s == kHover ? kGoldLight : kGold, 1.2));
                  // A radius of half the height turns the ends into semicircles: the 30-pixel cell
                  // gives a pill 27 high with a radius of 13.5.
                  p.drawPath(Rounded(pill, pill.height() / 2));
                  // Applied to both the star and the name, so they move down together while the
                  // pill stays put.
                  const double shift = s == kPressed ? 1 : 0;
                  // A small four-pointed star.
                  const QPointF c(r.left() + 17, r.center().y() + shift);
                  QPainterPath star;
                  for (int i = 0; i < 8; ++i) {
                    // Even points are the tips and odd ones the notches between them. The angle
                    // starts at -pi/2, which is straight up because y grows downwards: point 0
                    // lies at (0, -6) from the centre and point 1 at about (1.56, -1.56).
                    const double radius = i % 2 ? 2.2 : 6;
                    const double angle = i * std::numbers::pi / 4 - std::numbers::pi / 2;
                    const QPointF pt =
                        c + QPointF(std::cos(angle) * radius, std::sin(angle) * radius);
                    // The first point has to be a moveTo; a lineTo on an empty path would start
                    // from the origin of the picture.
                    i ? star.lineTo(pt) : star.moveTo(pt);
                  }
                  star.closeSubpath();
                  p.setPen(Qt::NoPen);
                  p.setBrush(s == kHover ? kGoldLight : kGold);
                  p.drawPath(star);
                  // The name between the star and the rim, with room to
                  // spare on both sides in any of the UI fonts.
                  CenteredText(p, QRectF(r.left() + 25, r.top(), r.width() - 31, r.height()),
                               QStringLiteral("Ardune名人"), Font(kCjkFamily, 12),
                               s == kHover ? QColor(255, 240, 200) : kCream, QPointF(0, shift));
                }),
          "IMG_BTN_FAMOUS");
}

void SocialButton(const char* name,
                  const QString& mark,
                  const QColor& mark_color,
                  const QString& label) {
  SavePng(Strip(115, 18, 3,
                [&](QPainter& p, const QRectF& r, int s) {
                  const QPointF c(r.left() + 9, r.center().y());
                  p.setPen(Qt::NoPen);
                  // The factors are percentages: lighter(115) raises the brightness by 15 percent,
                  // and darker(130) divides it by 1.3.
                  p.setBrush(s == kPressed ? mark_color.darker(130)
                             : s == kHover ? mark_color.lighter(115)
                                           : mark_color);
                  p.drawEllipse(c, 8, 8);
                  // The box encloses the disc exactly, so centring in it centres the mark on the
                  // disc, half a pixel higher.
                  CenteredText(p, QRectF(c.x() - 8, c.y() - 8, 16, 16), mark,
                               Font(kCjkFamily, 10, QFont::Bold), Qt::white, QPointF(0, -0.5));
                  const QColor text = s == kHover     ? QColor(255, 255, 255)
                                      : s == kPressed ? QColor(196, 160, 96)
                                                      : QColor(222, 210, 182);
                  QFont font = Font(kCjkFamily, 12);
                  font.setUnderline(s == kHover);
                  p.setFont(font);
                  p.setPen(text);
                  // The disc ends 17 pixels from the cell's left edge, so starting at 22 leaves a
                  // gap of 5. That gives the label 93 of the 115 pixels; what goes beyond is cut
                  // off by the clip set in Strip.
                  p.drawText(QRectF(r.left() + 22, r.top(), r.width() - 22, r.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, label);
                }),
          name);
}

void TileButton(const char* name, const QString& label, bool question) {
  SavePng(
      Strip(65, 64, 4,
            [&](QPainter& p, const QRectF& r, int s) {
              const bool off = s == kDisabled;
              const QColor accent = off ? QColor(120, 120, 120) : s == kHover ? kGoldLight : kGold;
              // The tile covers y 3 to 43 of the 64-pixel cell, which leaves the strip below it,
              // from 45 to 62, for the label.
              const QRectF tile(r.center().x() - 21, r.top() + 3, 42, 40);
              QLinearGradient fill(0, tile.top(), 0, tile.bottom());
              fill.setColorAt(0, off           ? QColor(50, 50, 54, 200)
                                 : s == kHover ? QColor(70, 56, 30, 230)
                                               : QColor(20, 26, 44, 220));
              fill.setColorAt(1, off             ? QColor(34, 34, 38, 200)
                                 : s == kPressed ? QColor(8, 10, 18, 240)
                                                 : QColor(10, 14, 26, 230));
              p.setBrush(fill);
              p.setPen(QPen(Alpha(accent, 190), 1.2));
              p.drawPath(Rounded(tile, 8));
              // The sign moves down when pressed, while the tile and the label keep their places.
              const QPointF c = tile.center() + QPointF(0, s == kPressed ? 1 : 0);
              p.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
              p.setBrush(Qt::NoBrush);
              if (question) {
                p.drawEllipse(c, 11, 11);
                // The box is 22 high but starts 12 above the centre, so the question mark sits 1
                // pixel higher than the middle of the ring.
                CenteredText(p, QRectF(c.x() - 11, c.y() - 12, 22, 22), QStringLiteral("?"),
                             Font(kSerifFamily, 16, QFont::Bold), accent);
              } else {
                QPainterPath bubble;
                bubble.addRoundedRect(QRectF(c.x() - 13, c.y() - 10, 26, 18), 5, 5);
                QPainterPath tail;
                tail.moveTo(c.x() - 5, c.y() + 8);
                tail.lineTo(c.x() - 9, c.y() + 14);
                tail.lineTo(c.x() + 2, c.y() + 8);
                // The tail starts on the bottom edge of the bubble, at c.y() + 8. Joining the two
                // shapes gives a single outline; stroking them separately would draw the bubble's
                // edge across the opening of the tail.
                p.drawPath(bubble.united(tail));
                p.drawLine(c + QPointF(-6, -3), c + QPointF(6, -3));
                p.drawLine(c + QPointF(-6, 2), c + QPointF(3, 2));
              }
              const QColor text = off           ? QColor(128, 128, 128)
                                  : s == kHover ? QColor(255, 240, 206)
                                                : kCream;
              // Uses the full width of the cell rather than that of the tile, so a label may be
              // wider than the 42-pixel tile above it.
              OutlinedText(p, QRectF(r.left(), r.top() + 45, r.width(), 17), label,
                           Font(kCjkFamily, 12), text, QColor(0, 0, 0, 120), 2);
            }),
      name);
}

void BigButton(const char* name, const BigButtonStyle& style, int w, int h) {
  SavePng(Strip(w, h, 4,
                [&](QPainter& p, const QRectF& r, int s) {
                  // The bottom margin is one pixel larger to make room for the shadow. At a height
                  // of 47 the body spans y 2 to 44 and the shadow, shifted by 2, spans 4 to 46,
                  // still inside the cell.
                  const QRectF body = r.adjusted(2, 2, -2, -3);
                  // Drop shadow.
                  p.setPen(Qt::NoPen);
                  p.setBrush(QColor(0, 0, 0, 90));
                  p.drawPath(Rounded(body.translated(0, 2), 7));
                  // Works on copies, since the same `style` is read again for the next state.
                  QColor top = style.top, bottom = style.bottom;
                  if (s == kHover) {
                    top = top.lighter(112);
                    bottom = bottom.lighter(112);
                  } else if (s == kPressed) {
                    top = top.darker(118);
                    bottom = bottom.darker(112);
                  } else if (s == kDisabled) {
                    // Reduces each colour to its grey level, darkens it and adds a little blue. A
                    // grey of 100 becomes (60, 60, 66) at the top and (50, 50, 56) at the bottom.
                    // Even a grey of 255 gives at most 159, so no channel leaves its range.
                    const int gt = qGray(top.rgb()), gb = qGray(bottom.rgb());
                    top = QColor(gt * 6 / 10, gt * 6 / 10, gt * 6 / 10 + 6);
                    bottom = QColor(gb * 5 / 10, gb * 5 / 10, gb * 5 / 10 + 6);
                  }
                  QLinearGradient fill(0, body.top(), 0, body.bottom());
                  fill.setColorAt(0, top);
                  fill.setColorAt(1, bottom);
                  p.setBrush(fill);
                  p.setPen(QPen(s == kDisabled ? QColor(70, 70, 76) : style.edge, 1.4));
                  p.drawPath(Rounded(body, 7));
                  // Gloss on the upper half.
                  QLinearGradient gloss(0, body.top(), 0, body.center().y());
                  // The shine drops to a third when pressed, which makes the surface look pushed
                  // in.
                  gloss.setColorAt(0, QColor(255, 255, 255, s == kPressed ? 30 : 90));
                  gloss.setColorAt(1, QColor(255, 255, 255, 0));
                  p.setPen(Qt::NoPen);
                  p.setBrush(gloss);
                  // Subtracting half the height puts the lower edge at the body's centre, just
                  // where the gradient reaches zero alpha, so the gloss fades out without a
                  // visible edge. For a body from 2 to 44 both are at y = 23.
                  p.drawPath(Rounded(body.adjusted(2, 2, -2, -body.height() / 2), 5));
                }),
          name);
}

void SmallRoundButton(const char* name, bool close) {
  SavePng(
      Strip(18, 18, 3,
            [&](QPainter& p, const QRectF& r, int s) {
              const QPointF c = r.center();
              p.setPen(QPen(s == kHover ? kGoldLight : kGold, 1));
              p.setBrush(s == kHover     ? QColor(70, 54, 28, 230)
                         : s == kPressed ? QColor(6, 8, 16, 240)
                                         : QColor(16, 22, 38, 230));
              // With the 1-pixel pen the circle reaches 8.5 pixels from the centre, leaving half a
              // pixel before the edge of the 18-pixel cell.
              p.drawEllipse(c, 8, 8);
              p.setPen(QPen(s == kHover ? Qt::white : kCream, 1.6, Qt::SolidLine, Qt::RoundCap));
              if (close) {
                p.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
                p.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
              } else {
                // Three lines: the details panel.
                for (double y : {-3.0, 0.0, 3.0})
                  p.drawLine(c + QPointF(-3.5, y), c + QPointF(3.5, y));
              }
            }),
      name);
}

}  // namespace artwork
