// Caption: the area by which a frameless window is dragged. Pressing the
// left button on it (or on a plain control inside it) moves the window: the
// window system's own move where it offers one, else the caption follows
// the mouse itself until the button is released.
//
// Thread: UI thread. Owned by its parent widget.
#ifndef UIKIT_CAPTION_H_
#define UIKIT_CAPTION_H_

#include <QPoint>

#include "uikit/window.h"

namespace uikit {

class Caption : public Window {
 public:
  static constexpr char kClassName[] = "caption";

  explicit Caption(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;

  // True while the caption moves the window itself (no system move).
  bool dragging() const { return dragging_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool dragging_ = false;
  // Where the window's top-left corner lies from the pointer.
  QPoint drag_offset_;
};

}  // namespace uikit

#endif  // UIKIT_CAPTION_H_
