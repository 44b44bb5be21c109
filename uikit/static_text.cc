/*
 * Reports its own class name after those of Window, base class first.
 */
#include "uikit/static_text.h"

namespace uikit {

StaticText::StaticText(QWidget* parent) : Window(parent) {}

std::vector<std::string_view> StaticText::ClassChain() const {
  auto chain = Window::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

}  // namespace uikit
