// Skin: an image list, one picture cut into equal parts for the states of a
// control (normal, hover, pressed, disabled). A control asks for a state the
// picture lacks gets the first part, so a one-state picture suits any
// control. Each skin belongs to one scale (100 unless the table says
// otherwise); drawn at another scale it is stretched.
//
// A frame ("imgframe" in the table) has margins: its corners keep their
// size, its edges stretch along one axis and its middle along both, so one
// picture frames panels of any size.
//
// Thread: UI thread. Owned by the SkinTable; controls borrow it.
#ifndef UIKIT_SKIN_H_
#define UIKIT_SKIN_H_

#include <functional>

#include <QImage>
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

namespace uikit {

class Skin {
 public:
  enum State { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3 };
  // Loads a picture by its resource name ("PNG:IMG_X"); a null image when
  // it is missing.
  using ImageLoader = std::function<QImage(const QString& source)>;

  Skin(QString name,
       QString source,
       int states,
       bool vertical,
       int scale,
       ImageLoader loader,
       QMargins margins = QMargins());

  const QString& name() const { return name_; }
  // Resource name of the picture.
  const QString& source() const { return source_; }
  int states() const { return states_; }
  bool vertical() const { return vertical_; }
  int scale() const { return scale_; }
  const QMargins& margins() const { return margins_; }

  // The whole picture, loaded on first use. Null when the resource is
  // missing or not a picture (logged once).
  const QImage& image() const;
  // Size of one state's part at the skin's own scale.
  QSize StateSize() const;
  // Size of one state's part when shown at `scale`.
  QSize SizeAtScale(int scale) const;
  // Draws the part for `state` stretched over `target`, which is drawn at
  // `scale` (a frame's corners keep their size at that scale).
  void Draw(QPainter* painter, const QRect& target, int state, int scale = 100) const;

 private:
  QRect StateRect(int state) const;

  const QString name_;
  const QString source_;
  const int states_;
  const bool vertical_;
  const int scale_;
  ImageLoader loader_;
  const QMargins margins_;
  mutable bool loaded_ = false;
  mutable QImage image_;
};

}  // namespace uikit

#endif  // UIKIT_SKIN_H_
