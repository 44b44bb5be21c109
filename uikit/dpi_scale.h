// The scale rule of every window of the launcher. Windows come at two
// scales, 100 and 200 (design pixels doubled):
//
//  - design scale: 100 when the smaller side of the primary screen's work
//    area is at most 1920 pixels, else 200 (a doubled 1280 × 768 window
//    needs more than 1536 pixels of height);
//  - window scale: the DPI of the window's screen as a percentage of 96,
//    then 100 below 150 %, else 200;
//  - auto scale: the two agree. Windows then take the window scale and
//    follow the screen; otherwise they stay at 100.
//
// Thread: UI thread (screens are Qt GUI objects).
#ifndef UIKIT_DPI_SCALE_H_
#define UIKIT_DPI_SCALE_H_

#include <QSize>

class QWidget;

namespace uikit {

int DesignScaleForScreen(const QSize& work_area);
int ScaleForDpi(double dpi);

// Of the primary screen; 100 without one.
int DesignScale();
// Of the screen `window` is on; 100 without one.
int WindowScale(const QWidget* window);
bool ComputeAutoScale(const QWidget* window);

}  // namespace uikit

#endif  // UIKIT_DPI_SCALE_H_
