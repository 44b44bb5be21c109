// Edit: a one-line text field.
//
//   <edit name="edit_speed_limit" size="100,25" number="1" colorText="#f0e4c8"
//         colorBkgnd="#0b1222" colorBorder="#6b5530"/>
//
// "number" lets only digits in (as typed or pasted), but any count of them
// and an empty field: whether the value makes sense is the window's check
// when the player confirms, so it can say what is wrong. The control's font,
// colours and scale are those of the layout.
//
// Thread: UI thread. Owned by its parent widget.
#ifndef UIKIT_EDIT_H_
#define UIKIT_EDIT_H_

#include <QColor>

#include "uikit/window.h"

class QLineEdit;

namespace uikit {

class Edit : public Window {
 public:
  static constexpr char kClassName[] = "edit";

  explicit Edit(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;
  bool SetAttribute(const QString& name, const QString& value, bool loading = false) override;

  QString GetEditText() const;
  void SetEditText(const QString& text);
  // Gives the field the keyboard focus with its whole text selected.
  void FocusAndSelectAll();
  QLineEdit* line_edit() const { return line_edit_; }

 protected:
  void OnScaleChanged(int scale) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateLook();

  QLineEdit* const line_edit_;  // Owned by this widget.
  QColor border_;
};

}  // namespace uikit

#endif  // UIKIT_EDIT_H_
