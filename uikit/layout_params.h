// LayoutParams: where a control sits in its parent, from the attributes
//
//   pos="x,y"              top-left corner; the size comes from "size",
//                          "width" and "height"
//   pos="x1,y1,x2,y2"      both corners
//   size="w,h", width="w", height="h"
//                          design pixels, -1 to wrap the content, -2 to
//                          fill the parent
//   offset="fx,fy"         moves the control by fx times its width and fy
//                          times its height ("-0.5,-0.5" centres it on pos)
//
// A coordinate is a number of design pixels from the parent's left or top
// edge; with a leading '-' it counts from the right or bottom edge ("-0" is
// the edge itself), with a leading '|' from the centre ("|-20"), and with a
// trailing '%' it is a share of the parent's size. Design pixels are
// multiplied by the window's scale.
//
// Inside a parent whose "layout" is "hbox" or "vbox" the position is ignored
// and the parent lines its children up (see Window).
#ifndef UIKIT_LAYOUT_PARAMS_H_
#define UIKIT_LAYOUT_PARAMS_H_

#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

namespace uikit {

class LayoutParams {
 public:
  static constexpr int kWrapContent = -1;
  static constexpr int kMatchParent = -2;

  struct Coord {
    enum Reference { kStart, kEnd, kCenter, kPercent };
    Reference reference = kStart;
    double value = 0;
  };

  // Takes "pos", "size", "width", "height" and "offset"; false for other
  // names. A malformed value leaves the params as they were and is logged.
  bool SetAttribute(const QString& name, const QString& value);

  // The control's rectangle in a parent of `parent` pixels at `scale`;
  // `content` is what the control would wrap (already scaled).
  QRect Compute(const QSize& parent, int scale, const QSize& content) const;

  // Size along one axis for line-up layouts: fixed (scaled), the content,
  // or `available`.
  int ResolveWidth(int available, int scale, int content) const;
  int ResolveHeight(int available, int scale, int content) const;

  int width_spec() const { return width_; }
  int height_spec() const { return height_; }
  bool has_pos() const { return pos_count_ != 0; }
  // The control's size follows its content (it is not given by two corners
  // and wraps along at least one axis).
  bool wraps_content() const {
    return pos_count_ != 4 && (width_ == kWrapContent || height_ == kWrapContent);
  }

  static int Scale(double design_pixels, int scale);
  // One coordinate as written; false when malformed.
  static bool ParseCoord(const QString& text, Coord* coord);

 private:
  static int Resolve(const Coord& coord, int parent_length, int scale);
  static int ResolveSize(int spec, int available, int scale, int content);

  Coord pos_[4];
  int pos_count_ = 0;  // 0, 2 or 4
  int width_ = kWrapContent;
  int height_ = kWrapContent;
  QPointF offset_;
};

}  // namespace uikit

#endif  // UIKIT_LAYOUT_PARAMS_H_
