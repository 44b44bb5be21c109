#include "launcher/ui/network_pic.h"

NetWorkPic::NetWorkPic(QWidget* parent) : uikit::ImageWnd(parent) {}

std::vector<std::string_view> NetWorkPic::ClassChain() const {
  auto chain = uikit::ImageWnd::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

bool NetWorkPic::SetAttribute(const QString& name, const QString& value, bool loading) {
  if (name == u"url") {
    url_ = value.toStdString();
    return true;
  }
  return uikit::ImageWnd::SetAttribute(name, value, loading);
}
