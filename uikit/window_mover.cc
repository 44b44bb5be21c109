#include "uikit/window_mover.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace uikit {

WindowMover::WindowMover(QWidget* window) : QObject(window), window_(window) {
  if (window_->windowHandle() && window_->windowHandle()->startSystemMove()) {
    by_window_system_ = true;
    Finish();
    return;
  }
  offset_ = window_->pos() - QCursor::pos();
  qApp->installEventFilter(this);
}

WindowMover::~WindowMover() {
  if (qApp)
    qApp->removeEventFilter(this);
}

bool WindowMover::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!(mouse->buttons() & Qt::LeftButton)) {
        Finish();
        break;
      }
      window_->move(mouse->globalPosition().toPoint() + offset_);
      return true;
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

void WindowMover::Finish() {
  if (finished_)
    return;
  finished_ = true;
  if (qApp)
    qApp->removeEventFilter(this);
  deleteLater();
}

}  // namespace uikit
