/*
 * Reduces screen size and DPI to the scales 100 and 200, with the rules kept apart from the screen
 * queries that feed them.
 */
#include "uikit/dpi_scale.h"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace uikit {

int DesignScaleForScreen(const QSize& work_area) {
  return std::min(work_area.width(), work_area.height()) <= 1920 ? 100 : 200;
}

int ScaleForDpi(double dpi) {
  // 144 DPI is exactly 150 % and already gives 200; 143 DPI is about 149 % and gives 100.
  return dpi * 100.0 / 96.0 < 150.0 ? 100 : 200;
}

int DesignScale() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? DesignScaleForScreen(screen->availableSize()) : 100;
}

int WindowScale(const QWidget* window) {
  QScreen* screen = window ? window->screen() : QGuiApplication::primaryScreen();
  return screen ? ScaleForDpi(screen->logicalDotsPerInch()) : 100;
}

bool ComputeAutoScale(const QWidget* window) {
  return DesignScale() == WindowScale(window);
}

}  // namespace uikit
