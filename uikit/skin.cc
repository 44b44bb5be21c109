/*
 * Cuts one picture into equal parts and draws the part for a state, either stretched whole or,
 * when the skin has margins, as a frame of nine pieces. Every size and every draw goes through
 * image(), so the first of them loads the picture. StateSize divides it by the number of states,
 * and StateRect places a part from that size.
 */
#include "uikit/skin.h"

#include <QPainter>

#include <algorithm>
#include <utility>

#include "base/logging.h"

namespace uikit {

// A state count below 1 becomes 1, because StateSize divides by it.
Skin::Skin(QString name,
           QString source,
           int states,
           bool vertical,
           int scale,
           ImageLoader loader,
           QMargins margins)
    : name_(std::move(name)),
      source_(std::move(source)),
      states_(states < 1 ? 1 : states),
      vertical_(vertical),
      scale_(scale),
      loader_(std::move(loader)),
      margins_(margins) {}

const QImage& Skin::image() const {
  if (!loaded_) {
    // Set before the loader runs, so a picture that failed to load is not tried again and its
    // warning appears once.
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
  // Integer division drops the remainder: 100 pixels across 3 states give parts of 33, and the
  // last pixel column is never drawn.
  return vertical_ ? QSize(img.width(), img.height() / states_)
                   : QSize(img.width() / states_, img.height());
}

QSize Skin::SizeAtScale(int scale) const {
  const QSize own = StateSize();
  if (scale == scale_ || own.isEmpty())
    return own;
  // For a skin of scale 200, a part 40 pixels wide measures 40 * 100 / 200 = 20 at scale 100.
  return QSize(own.width() * scale / scale_, own.height() * scale / scale_);
}

QRect Skin::StateRect(int state) const {
  const QSize part = StateSize();
  const int index = state >= 0 && state < states_ ? state : 0;
  return vertical_ ? QRect(QPoint(0, part.height() * index), part)
                   : QRect(QPoint(part.width() * index, 0), part);
}

void Skin::Draw(QPainter* painter, const QRect& target, int state, int scale) const {
  const QImage& img = image();
  if (img.isNull() || target.isEmpty())
    return;
  const QRect source = StateRect(state);
  // A picture with fewer pixels than states yields parts of size 0, so there is nothing to draw.
  if (source.isEmpty())
    return;
  painter->save();
  painter->setRenderHint(QPainter::SmoothPixmapTransform, source.size() != target.size());
  if (margins_.isNull() || source.size() == target.size()) {
    painter->drawImage(target, img, source);
    painter->restore();
    return;
  }
  // Nine parts: the target's margins are the picture's at the drawn scale,
  // shrunk when the target is too small for them.
  const QMargins& m = margins_;
  // Half the room is the limit, so opposite margins cannot overlap. A margin of 20 in a scale-100
  // skin becomes 30 at scale 150, but only 25 in a target 50 wide.
  auto at_scale = [&](int v, int room) { return std::min(v * scale / scale_, room / 2); };
  const int tl = at_scale(m.left(), target.width()), tr = at_scale(m.right(), target.width());
  const int tt = at_scale(m.top(), target.height()), tb = at_scale(m.bottom(), target.height());
  // QRect's right() is the last pixel inside, so 1 is added to make each cut the start of the next
  // piece; the pieces below end one pixel before it.
  const int sx[4] = {source.left(), source.left() + m.left(), source.right() + 1 - m.right(),
                     source.right() + 1};
  const int sy[4] = {source.top(), source.top() + m.top(), source.bottom() + 1 - m.bottom(),
                     source.bottom() + 1};
  const int tx[4] = {target.left(), target.left() + tl, target.right() + 1 - tr,
                     target.right() + 1};
  const int ty[4] = {target.top(), target.top() + tt, target.bottom() + 1 - tb,
                     target.bottom() + 1};
  painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const QRect from(QPoint(sx[col], sy[row]), QPoint(sx[col + 1] - 1, sy[row + 1] - 1));
      const QRect to(QPoint(tx[col], ty[row]), QPoint(tx[col + 1] - 1, ty[row + 1] - 1));
      // A margin of 0 makes two cuts equal and the piece between them empty; such pieces are
      // skipped.
      if (from.isValid() && to.isValid())
        painter->drawImage(to, img, from);
    }
  }
  painter->restore();
}

}  // namespace uikit
