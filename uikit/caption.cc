#include "uikit/caption.h"

#include <QMouseEvent>
#include <QWindow>

namespace uikit {

Caption::Caption(QWidget* parent) : Window(parent) {}

std::vector<std::string_view> Caption::ClassChain() const {
  auto chain = Window::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

void Caption::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  QWidget* top = window();
  // startSystemMove() is false where the window system cannot move windows
  // for us (no window manager, the offscreen platform).
  if (top->windowHandle() && top->windowHandle()->startSystemMove())
    return;
  dragging_ = true;
  drag_offset_ = top->pos() - event->globalPosition().toPoint();
}

void Caption::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) {
    event->ignore();
    return;
  }
  window()->move(event->globalPosition().toPoint() + drag_offset_);
  event->accept();
}

void Caption::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton)
    dragging_ = false;
  event->accept();
}

}  // namespace uikit
