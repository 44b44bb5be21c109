// The landscape of the main window's background: mountain ridges in
// layers, far to near, and the castle on the third ridge.
#ifndef LAUNCHER_UI_RES_ARTWORK_LANDSCAPE_H_
#define LAUNCHER_UI_RES_ARTWORK_LANDSCAPE_H_

#include <vector>

#include <QColor>
#include <QPainter>
#include <QPointF>

namespace artwork {

// Ridge line of a mountain layer across the window: a few sines plus
// seeded roughness, a point every `step` pixels around height `base`.
std::vector<QPointF> Ridge(double base, double amplitude, unsigned seed, double step);
// The layer below `ridge`, filled from `top` to `bottom`, its ridge line
// lit in `rim`.
void MountainLayer(QPainter& p,
                   const std::vector<QPointF>& ridge,
                   const QColor& top,
                   const QColor& bottom,
                   const QColor& rim);
// The castle, in the colour of its ridge, with a banner and lit windows.
void Castle(QPainter& p, const QColor& body);

}  // namespace artwork

#endif  // LAUNCHER_UI_RES_ARTWORK_LANDSCAPE_H_
