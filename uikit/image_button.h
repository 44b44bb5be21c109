// ImageButton: a button drawn entirely by its skin, usually a picture of
// three states (normal, hover, pressed) or four (and disabled). Without a
// size of its own it takes the size of one state of its skin.
//
// Thread: UI thread. Owned by its parent widget.
#ifndef UIKIT_IMAGE_BUTTON_H_
#define UIKIT_IMAGE_BUTTON_H_

#include "uikit/button.h"

namespace uikit {

class ImageButton : public Button {
 public:
  static constexpr char kClassName[] = "imgbtn";

  explicit ImageButton(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;
};

}  // namespace uikit

#endif  // UIKIT_IMAGE_BUTTON_H_
