/*
 * Holds an optional picture that, while it is not null, replaces the base class's content size and
 * is painted stretched over the whole control.
 */
#include "uikit/image_wnd.h"

#include <QPainter>

namespace uikit {

ImageWnd::ImageWnd(QWidget* parent) : Window(parent) {}

std::vector<std::string_view> ImageWnd::ClassChain() const {
  auto chain = Window::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

QSize ImageWnd::ContentSize() const {
  // Integer arithmetic drops the fraction: 50 pixels at scale 125 give 62.
  if (!image_.isNull())
    return QSize(image_.width() * scale() / 100, image_.height() * scale() / 100);
  return Window::ContentSize();
}

void ImageWnd::SetImage(const QImage& image) {
  image_ = image;
  update();
}

void ImageWnd::DrawContent(QPainter* painter) {
  if (image_.isNull())
    return;
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform, image_.size() != size());
  painter->drawImage(rect(), image_);
  painter->restore();
}

}  // namespace uikit
