/*
 * Turns a left press and release into a mouse-up event followed by a command event; the pressed
 * state set by the first handler tells the second whether the press began here.
 */
#include "uikit/button.h"

#include <QMouseEvent>
#include <QPointer>

namespace uikit {

Button::Button(QWidget* parent) : Window(parent) {
  set_text_flags(Qt::AlignCenter | Qt::TextSingleLine);
}

std::vector<std::string_view> Button::ClassChain() const {
  auto chain = Window::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

void Button::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  set_pressed(true);
}

void Button::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  event->accept();
  const bool was_pressed = pressed();
  set_pressed(false);
  if (!was_pressed || !isEnabled() || !rect().contains(event->position().toPoint()))
    return;
  // A handler of the mouse-up event may delete this button, so the command event is fired only if
  // it still exists.
  QPointer<Button> self(this);
  FireEvent(EventKind::kMouseUp);
  if (self)
    FireEvent(EventKind::kCommand);
}

}  // namespace uikit
