/*
 * Hands a left press to a WindowMover, which does the dragging, and accepts the moves and releases
 * that follow.
 */
#include "uikit/caption.h"

#include <QMouseEvent>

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
  // A further press while a mover is unfinished keeps that mover instead of starting a second one
  // on the same window.
  if (!pressed_for_move())
    mover_ = new WindowMover(window(), event->globalPosition().toPoint());
}

void Caption::mouseMoveEvent(QMouseEvent* event) {
  // The mover watches every move; the caption only keeps them.
  event->accept();
}

void Caption::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
}

}  // namespace uikit
