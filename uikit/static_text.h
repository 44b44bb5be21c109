// StaticText: a line (or, with "multiLines", a block) of text.
//
// Thread: UI thread. Owned by its parent widget.
#ifndef UIKIT_STATIC_TEXT_H_
#define UIKIT_STATIC_TEXT_H_

#include "uikit/window.h"

namespace uikit {

class StaticText : public Window {
 public:
  static constexpr char kClassName[] = "text";

  explicit StaticText(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;
};

}  // namespace uikit

#endif  // UIKIT_STATIC_TEXT_H_
