#include "uikit/window_mover.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace uikit {

WindowMover::WindowMover(QWidget* window, QPoint press_at)
    : QObject(window), window_(window), press_at_(press_at), offset_(window->pos() - press_at) {
  qApp->installEventFilter(this);
}

WindowMover::~WindowMover() {
  if (qApp)
    qApp->removeEventFilter(this);
}

bool WindowMover::eventFilter(QObject* watched, QEvent* event) {
  if (finished_)
    return false;
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!(mouse->buttons() & Qt::LeftButton)) {
        Finish();
        break;
      }
      MoveTo(mouse->globalPosition().toPoint());
      // Moves that drag the window are not the controls' business.
      return following_;
    }
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        Finish();
      break;
    default:
      break;
  }
  return false;
}

void WindowMover::MoveTo(QPoint global) {
  if (!following_) {
    if ((global - press_at_).manhattanLength() < QApplication::startDragDistance())
      return;
    // The window goes at once to where the pointer has gone so far.
    window_->move(global + offset_);
    // Only where a program cannot place its own windows (Wayland) does the
    // window system move it. On X11 a window manager that gets the move
    // request after a quick release starts a move that nothing ends, and
    // the window sticks to the pointer until the next click.
    if (QGuiApplication::platformName() == QLatin1String("wayland") && window_->windowHandle() &&
        window_->windowHandle()->startSystemMove()) {
      by_window_system_ = true;
      Finish();
      return;
    }
    following_ = true;
  }
  window_->move(global + offset_);
}

void WindowMover::Finish() {
  if (finished_)
    return;
  finished_ = true;
  following_ = false;
  if (qApp)
    qApp->removeEventFilter(this);
  deleteLater();
}

}  // namespace uikit
