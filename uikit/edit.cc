/*
 * Wraps a QLineEdit that fills the control. SetAttribute handles the field's own attributes and
 * leaves the others to Window. The constructor, look attributes and scale changes lead to
 * UpdateLook, which rebuilds the field's font and style sheet from the current state.
 */
#include "uikit/edit.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "uikit/application.h"
#include "uikit/layout_params.h"

namespace uikit {

Edit::Edit(QWidget* parent) : Window(parent), line_edit_(new QLineEdit(this)) {
  // The field wants the clicks a plain control would pass to its window.
  line_edit_->setFrame(false);
  // Focus given to the control goes on to the inner field, which is the widget that takes the
  // typing.
  setFocusProxy(line_edit_);
  UpdateLook();
}

std::vector<std::string_view> Edit::ClassChain() const {
  auto chain = Window::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

bool Edit::SetAttribute(const QString& name, const QString& value, bool loading) {
  if (name == u"number") {
    // Any value but "0" turns the digit filter on, even an empty one.
    if (value.trimmed() != u"0") {
      line_edit_->setValidator(new QRegularExpressionValidator(
          QRegularExpression(QStringLiteral("[0-9]*")), line_edit_));
    } else {
      line_edit_->setValidator(nullptr);
    }
    return true;
  }
  if (name == u"colorBorder") {
    border_ = Application::Get()->ui().colors().Resolve(value);
    UpdateLook();
    return true;
  }
  if (name == u"text") {
    SetEditText(Application::Get()->ui().strings().Resolve(value));
    return true;
  }
  // Window has to take the value first, because UpdateLook reads colour and font back through
  // text_color() and CurrentFont().
  const bool known = Window::SetAttribute(name, value, loading);
  if (known && (name == u"colorText" || name == u"colorBkgnd" || name == u"font"))
    UpdateLook();
  return known;
}

QString Edit::GetEditText() const {
  return line_edit_->text();
}

void Edit::SetEditText(const QString& text) {
  line_edit_->setText(text);
}

void Edit::FocusAndSelectAll() {
  line_edit_->setFocus(Qt::OtherFocusReason);
  line_edit_->selectAll();
}

void Edit::OnScaleChanged(int scale) {
  Window::OnScaleChanged(scale);
  UpdateLook();
}

void Edit::resizeEvent(QResizeEvent* event) {
  Window::resizeEvent(event);
  line_edit_->setGeometry(rect());
}

void Edit::UpdateLook() {
  line_edit_->setFont(CurrentFont());
  const QColor text = text_color().isValid() ? text_color() : QColor(Qt::black);
  // HexArgb writes the alpha first, the order in which Qt style sheets read eight-digit colours.
  // The border colour also serves as the selection background.
  const QString border =
      border_.isValid() ? border_.name(QColor::HexArgb) : QStringLiteral("#808080");
  const int padding = LayoutParams::Scale(4, scale());
  // The border is 1 pixel wide at scale 100 and 2 at 200; the lower bound keeps it visible at
  // smaller scales.
  line_edit_->setStyleSheet(
      QStringLiteral("QLineEdit { background: transparent; color: %1; border: %2px solid %3;"
                     " padding: 0 %4px; selection-background-color: %5; selection-color: %6; }")
          .arg(text.name(QColor::HexArgb))
          .arg(std::max(1, scale() / 100))
          .arg(border)
          .arg(padding)
          .arg(border)
          .arg(text.name(QColor::HexArgb)));
}

}  // namespace uikit
