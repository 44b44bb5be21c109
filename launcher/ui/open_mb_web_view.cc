#include "launcher/ui/open_mb_web_view.h"

OpenMBWebView::OpenMBWebView(QWidget* parent) : uikit::Window(parent) {}

std::vector<std::string_view> OpenMBWebView::ClassChain() const {
  auto chain = uikit::Window::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

bool OpenMBWebView::SetAttribute(const QString& name, const QString& value, bool loading) {
  if (name == u"url") {
    url_ = value;
    return true;
  }
  if (name == u"highUrl") {
    high_url_ = value;
    return true;
  }
  return uikit::Window::SetAttribute(name, value, loading);
}
