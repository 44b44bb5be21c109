// Button: a control that is pressed and released. It shows its skin's
// pressed and hover states, and a release inside it fires a mouse-up event
// and then a command event. A disabled button fires nothing.
//
// Thread: UI thread. Owned by its parent widget.
#ifndef UIKIT_BUTTON_H_
#define UIKIT_BUTTON_H_

#include "uikit/window.h"

namespace uikit {

class Button : public Window {
 public:
  static constexpr char kClassName[] = "button";

  explicit Button(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace uikit

#endif  // UIKIT_BUTTON_H_
