/*
 * Draws mountains and a castle in fixed design coordinates, with the scenery reaching from x = 0
 * to 1280 and down to y = 768. Ridge computes a skyline, which MountainLayer fills down to the
 * bottom edge and traces with a rim; Castle stands at a place of its own. Nothing is saved here:
 * the caller supplies the painter and decides the order, in which later layers cover earlier ones.
 */
#include "launcher/ui/res/artwork/landscape.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRectF>

namespace artwork {

std::vector<QPointF> Ridge(double base, double amplitude, unsigned seed, double step) {
  std::mt19937 random(seed);
  // The standard fixes the output of mt19937, and plain arithmetic on it avoids library-specific
  // distributions, so a seed gives the same sequence everywhere.
  auto unit = [&random] { return (random() % 10000) / 10000.0; };
  const double p1 = unit() * 6.28, p2 = unit() * 6.28, p3 = unit() * 6.28;
  std::vector<QPointF> points;
  double rough = 0;
  // Runs past 1280 so that the ridge reaches the right edge even when the step does not divide the
  // width: a step of 100 ends at 1300. The step must be positive, or the loop would not end.
  for (double x = 0; x <= 1280 + step; x += step) {
    // Each value keeps 70 percent of the last, so the roughness wanders instead of jumping. It
    // cannot exceed 0.3 / (1 - 0.7) = 1 in size, which keeps y within 1.12 amplitudes of the base.
    rough = rough * 0.7 + (unit() - 0.5) * 0.6;
    const double y =
        base - amplitude * (0.55 * std::sin(x / 173.0 + p1) + 0.3 * std::sin(x / 71.0 + p2) +
                            0.15 * std::sin(x / 29.0 + p3) + 0.12 * rough);
    points.emplace_back(x, y);
  }
  return points;
}

void MountainLayer(QPainter& p,
                   const std::vector<QPointF>& ridge,
                   const QColor& top,
                   const QColor& bottom,
                   const QColor& rim) {
  QPainterPath path;
  path.moveTo(0, 768);
  for (const QPointF& pt : ridge)
    path.lineTo(pt);
  path.lineTo(1280, 768);
  path.closeSubpath();
  double highest = 768;
  // y grows downwards, so the highest peak has the smallest y; the gradient starts there and uses
  // its full range on the visible slope.
  for (const QPointF& pt : ridge)
    highest = std::min(highest, pt.y());
  QLinearGradient fill(0, highest, 0, 768);
  fill.setColorAt(0, top);
  fill.setColorAt(1, bottom);
  p.setPen(Qt::NoPen);
  p.setBrush(fill);
  p.drawPath(path);
  QPainterPath line;
  // The rim is a path of its own so that the sides and bottom of the filled shape get no line.
  // front() requires a ridge with at least one point.
  line.moveTo(ridge.front());
  for (const QPointF& pt : ridge)
    line.lineTo(pt);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(rim, 1.4));
  p.drawPath(line);
}

void Castle(QPainter& p, const QColor& body) {
  p.setPen(Qt::NoPen);
  p.setBrush(body);
  struct Tower {
    double x, w, top, roof;
  } towers[] = {
      {1018, 22, 488, 34}, {1046, 30, 458, 46}, {1082, 18, 500, 28},
      {1106, 26, 474, 40}, {1138, 16, 508, 24},
  };
  QPainterPath path;
  // The wall, battlements, towers and roofs overlap. Winding fill keeps the overlaps solid, where
  // the default odd-even rule would leave holes.
  path.setFillRule(Qt::WindingFill);
  path.addRect(QRectF(1010, 512, 150, 80));  // the wall
  for (int i = 0; i < 9; ++i)
    path.addRect(QRectF(1010 + i * 17, 505, 9, 8));  // battlements
  for (const Tower& t : towers) {
    path.addRect(QRectF(t.x, t.top, t.w, 600 - t.top));
    QPainterPath roof;
    roof.moveTo(t.x - 3, t.top);
    roof.lineTo(t.x + t.w / 2, t.top - t.roof);
    roof.lineTo(t.x + t.w + 3, t.top);
    roof.closeSubpath();
    path.addPath(roof);
  }
  p.drawPath(path.simplified());
  // Banners and lit windows.
  p.setPen(QPen(body, 1.2));
  // The mast stands on the tip of the tallest tower: x = 1046 + 30 / 2 = 1061 and y = 458 - 46 =
  // 412.
  p.drawLine(QPointF(1061, 412), QPointF(1061, 398));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(196, 72, 52));
  QPainterPath flag;
  flag.moveTo(1061, 398);
  flag.lineTo(1075, 402);
  flag.lineTo(1061, 406);
  flag.closeSubpath();
  p.drawPath(flag);
  const QPointF windows[] = {{1027, 500}, {1058, 472}, {1058, 490}, {1115, 488}, {1088, 512},
                             {1031, 530}, {1120, 530}, {1062, 540}, {1144, 520}};
  for (const QPointF& w : windows) {
    // The offset is half of the 3x5 window, so the glow is centred on it. It is painted first,
    // leaving the window itself bright on top.
    QRadialGradient glow(w + QPointF(1.5, 2.5), 7);
    glow.setColorAt(0, QColor(255, 196, 110, 120));
    glow.setColorAt(1, QColor(255, 196, 110, 0));
    p.setBrush(glow);
    p.drawEllipse(w + QPointF(1.5, 2.5), 7, 7);
    p.setBrush(QColor(255, 214, 140));
    p.drawRect(QRectF(w, QSizeF(3, 5)));
  }
}

}  // namespace artwork
