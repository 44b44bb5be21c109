// Input for the launcher's windows in tests, as the window system would
// deliver it.
#ifndef LAUNCHER_UI_UI_TEST_INPUT_H_
#define LAUNCHER_UI_UI_TEST_INPUT_H_

#include <QString>

class QWidget;

namespace launcher_ui_test {

// Presses and releases the left button inside `control`.
void Click(QWidget* control);
// Types `text` into `field`, a key per character.
void TypeKeys(QWidget* field, const QString& text);

}  // namespace launcher_ui_test

#endif  // LAUNCHER_UI_UI_TEST_INPUT_H_
