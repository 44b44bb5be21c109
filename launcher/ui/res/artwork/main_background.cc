/*
 * Paints the main window's frame and picture in a fixed space of 1280 by 768 units. The canvas is
 * made and the painter scaled in one place, which then calls the drawing function it was given, so
 * the drawing code uses the same coordinates at every scale. Frame and picture take their edges
 * from one shared panel rectangle and therefore fit over each other. The picture is built from
 * back to front, and moving a step changes what covers what.
 */
#include "launcher/ui/res/artwork/main_background.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <QLinearGradient>
#include <QRadialGradient>
#include <QRectF>

#include "launcher/ui/res/artwork/artwork_kit.h"
#include "launcher/ui/res/artwork/landscape.h"
#include "launcher/ui/res/artwork/logo_and_icons.h"

namespace artwork {

namespace {

constexpr double kFrameRadius = 8;
// Leaves 8 units free on every side of the 1280 by 768 picture, which is the room the shadow has.
const QRectF kPanel(8, 8, 1264, 752);

}  // namespace

void DrawBorder(QPainter& p) {
  SoftShadow(p, kPanel, kFrameRadius, 8, 150);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(11, 18, 34));
  p.drawPath(Rounded(kPanel, kFrameRadius));
  p.setPen(QPen(QColor(107, 85, 48), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Rounded(kPanel.adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius));
}

void DrawMainArt(QPainter& p) {
  const QRectF area = kPanel.adjusted(1, 1, -1, -1);
  // Holds until the clipping is switched off near the end. The fills below are plain rectangles
  // and would otherwise paint over the rounded corners. The radius is one less because the area
  // lies one unit further in.
  p.setClipPath(Rounded(area, kFrameRadius - 1));

  // Dusk sky.
  QLinearGradient sky(0, area.top(), 0, 620);
  sky.setColorAt(0.0, QColor(6, 10, 24));
  sky.setColorAt(0.38, QColor(18, 32, 70));
  sky.setColorAt(0.66, QColor(58, 60, 108));
  sky.setColorAt(0.82, QColor(164, 96, 88));
  sky.setColorAt(0.93, QColor(232, 150, 88));
  sky.setColorAt(1.0, QColor(246, 190, 120));
  p.fillRect(area, sky);

  QRadialGradient glow(QPointF(940, 540), 460);
  glow.setColorAt(0, QColor(255, 196, 128, 150));
  glow.setColorAt(0.5, QColor(255, 160, 100, 50));
  glow.setColorAt(1, QColor(255, 160, 100, 0));
  p.fillRect(area, glow);

  // Stars, fewer towards the glowing horizon.
  std::mt19937 random(20240531);
  // Gives 0 to 0.99999. The generator's sequence is fixed by the C++ standard, while the results
  // of the library's distributions are not. Each star takes its numbers in a set order, so one
  // more call would change all stars after it.
  auto unit = [&random] { return (random() % 100000) / 100000.0; };
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 260; ++i) {
    const double x = 10 + unit() * 1260;
    // The power crowds the stars towards the top: a draw of 0.5 gives about 0.33, so y is near 152
    // and not 225.
    const double y = 10 + std::pow(unit(), 1.6) * 430;
    // The cube keeps most stars small: a draw of 0.5 gives a radius of 0.7. About 12 in 100 pass
    // 1.6 and get the faint halo below.
    const double size = 0.5 + std::pow(unit(), 3) * 1.6;
    // Dims the stars on their way down. A draw of 0.5 gives 155 at full strength and 77 at y =
    // 260. As y stays below 440, the factor stays above 0.15.
    const int alpha = static_cast<int>((60 + unit() * 190) * (1.0 - y / 520));
    p.setBrush(QColor(255, 248, 230, std::max(0, alpha)));
    p.drawEllipse(QPointF(x, y), size, size);
    if (size > 1.6) {
      p.setBrush(QColor(255, 248, 230, alpha / 6));
      p.drawEllipse(QPointF(x, y), size * 3, size * 3);
    }
  }

  // Moon with a halo.
  const QPointF moon(1012, 168);
  // Reaches alpha 0 at the radius of the circle it fills, so the halo ends without a visible edge.
  QRadialGradient halo(moon, 170);
  halo.setColorAt(0, QColor(255, 244, 214, 90));
  halo.setColorAt(0.35, QColor(255, 244, 214, 28));
  halo.setColorAt(1, QColor(255, 244, 214, 0));
  p.setBrush(halo);
  p.drawEllipse(moon, 170, 170);
  QRadialGradient face(moon + QPointF(-12, -12), 60);
  face.setColorAt(0, QColor(255, 250, 232));
  face.setColorAt(1, QColor(232, 218, 184));
  p.setBrush(face);
  p.drawEllipse(moon, 44, 44);
  p.setBrush(QColor(190, 172, 138, 60));
  p.drawEllipse(moon + QPointF(-14, 8), 9, 7);
  p.drawEllipse(moon + QPointF(12, -14), 6, 5);
  p.drawEllipse(moon + QPointF(16, 16), 5, 5);

  // Mountains, far to near; the castle stands on the third ridge.
  MountainLayer(p, Ridge(468, 58, 11, 4), QColor(86, 82, 128), QColor(120, 96, 120),
                QColor(255, 200, 150, 70));
  MountainLayer(p, Ridge(522, 66, 23, 4), QColor(52, 56, 98), QColor(66, 58, 92),
                QColor(255, 186, 132, 60));
  // Lies over the two far ridges only, as the castle and the near ridges are painted later. It is
  // clear at both 500 and 600, so the strip shows no edges.
  QLinearGradient mist(0, 500, 0, 600);
  mist.setColorAt(0, QColor(255, 210, 170, 0));
  mist.setColorAt(0.5, QColor(255, 210, 170, 40));
  mist.setColorAt(1, QColor(255, 210, 170, 0));
  p.fillRect(QRectF(area.left(), 500, area.width(), 100), mist);
  // Painted before its ridge, which then covers whatever reaches below the ridge line. Both use
  // the same colour, so they join into one silhouette; change the two together.
  Castle(p, QColor(26, 30, 58));
  MountainLayer(p, Ridge(590, 46, 37, 3), QColor(26, 30, 58), QColor(18, 20, 40),
                QColor(255, 170, 120, 50));
  MountainLayer(p, Ridge(662, 34, 41, 3), QColor(12, 16, 32), QColor(8, 10, 20),
                QColor(255, 170, 120, 35));

  // Bar behind the link buttons.
  const QRectF bar(124, 44, 744, 44);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(6, 10, 22, 150));
  p.drawPath(Rounded(bar, 6));
  QLinearGradient line(bar.left(), 0, bar.right(), 0);
  line.setColorAt(0, Alpha(kGold, 0));
  line.setColorAt(0.5, Alpha(kGold, 150));
  line.setColorAt(1, Alpha(kGold, 0));
  p.setPen(QPen(QBrush(line), 1));
  p.drawLine(QPointF(bar.left() + 10, bar.top() + 0.5), QPointF(bar.right() - 10, bar.top() + 0.5));
  p.drawLine(QPointF(bar.left() + 10, bar.bottom() - 0.5),
             QPointF(bar.right() - 10, bar.bottom() - 0.5));

  // Leaves its own pen, brush and font on the painter, so what follows has to set what it needs.
  Logo(p);

  // Darker ground for the controls at the bottom.
  QLinearGradient ground(0, 560, 0, 768);
  ground.setColorAt(0, QColor(4, 6, 14, 0));
  ground.setColorAt(0.45, QColor(4, 6, 14, 170));
  ground.setColorAt(1, QColor(4, 6, 14, 235));
  p.fillRect(QRectF(area.left(), 560, area.width(), 208), ground);
  p.setPen(QPen(QBrush(line), 1));
  QLinearGradient rule(60, 0, 900, 0);
  rule.setColorAt(0, Alpha(kGold, 0));
  rule.setColorAt(0.3, Alpha(kGold, 90));
  rule.setColorAt(1, Alpha(kGold, 0));
  p.setPen(QPen(QBrush(rule), 1));
  p.drawLine(QPointF(60, 606.5), QPointF(900, 606.5));

  // Vignette and a fine inner rim.
  QRadialGradient vignette(QPointF(640, 360), 820);
  vignette.setColorAt(0.55, QColor(0, 0, 0, 0));
  vignette.setColorAt(1, QColor(0, 0, 0, 120));
  p.fillRect(area, vignette);
  p.setClipping(false);
  p.setPen(QPen(Alpha(kGold, 60), 1));
  p.setBrush(Qt::NoBrush);
  p.drawPath(Rounded(area.adjusted(0.5, 0.5, -0.5, -0.5), kFrameRadius - 1));
}

// The painter lives only for this call, so `draw` need not restore what it changes. The size is
// cut to whole pixels, which loses nothing at scales 1 and 2.
QImage MainPicture(double scale, const std::function<void(QPainter&)>& draw) {
  QImage image = Canvas(static_cast<int>(1280 * scale), static_cast<int>(768 * scale));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.scale(scale, scale);
  draw(p);
  return image;
}

}  // namespace artwork
