#include "uikit/skin.h"

#include <QPainter>

#include <utility>

#include "base/logging.h"

namespace uikit {

Skin::Skin(QString name, QString source, int states, bool vertical, int scale, ImageLoader loader)
    : name_(std::move(name)),
      source_(std::move(source)),
      states_(states < 1 ? 1 : states),
      vertical_(vertical),
      scale_(scale),
      loader_(std::move(loader)) {}

const QImage& Skin::image() const {
  if (!loaded_) {
    loaded_ = true;
    if (loader_)
      image_ = loader_(source_);
    if (image_.isNull())
      LOG(WARNING) << "skin [" << name_.toStdString() << "]: no picture " << source_.toStdString();
  }
  return image_;
}

QSize Skin::StateSize() const {
  const QImage& img = image();
  if (img.isNull())
    return QSize();
  return vertical_ ? QSize(img.width(), img.height() / states_)
                   : QSize(img.width() / states_, img.height());
}

QSize Skin::SizeAtScale(int scale) const {
  const QSize own = StateSize();
  if (scale == scale_ || own.isEmpty())
    return own;
  return QSize(own.width() * scale / scale_, own.height() * scale / scale_);
}

QRect Skin::StateRect(int state) const {
  const QSize part = StateSize();
  const int index = state >= 0 && state < states_ ? state : 0;
  return vertical_ ? QRect(QPoint(0, part.height() * index), part)
                   : QRect(QPoint(part.width() * index, 0), part);
}

void Skin::Draw(QPainter* painter, const QRect& target, int state) const {
  const QImage& img = image();
  if (img.isNull() || target.isEmpty())
    return;
  const QRect source = StateRect(state);
  if (source.isEmpty())
    return;
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform, source.size() != target.size());
  painter->drawImage(target, img, source);
  painter->restore();
}

}  // namespace uikit
