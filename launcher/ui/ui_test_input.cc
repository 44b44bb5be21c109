/*
 * Builds Qt mouse and key events and hands them to a widget with sendEvent, which returns after
 * the handlers have run, so a test can check the outcome on the next line.
 */
#include "launcher/ui/ui_test_input.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace launcher_ui_test {

void Click(QWidget* control) {
  if (!control)
    return;
  const QPointF at(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, at, control->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(control, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, control->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(control, &release);
}

void TypeKeys(QWidget* field, const QString& text) {
  for (QChar c : text) {
    // The key code is 0 and only the text is set, so handlers that look for a certain key do not
    // react.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(field, &press);
  }
}

}  // namespace launcher_ui_test
