/*
 * Reports its own class name after those of Button, which supplies all other behaviour.
 */
#include "uikit/image_button.h"

namespace uikit {

ImageButton::ImageButton(QWidget* parent) : Button(parent) {}

std::vector<std::string_view> ImageButton::ClassChain() const {
  auto chain = Button::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

}  // namespace uikit
