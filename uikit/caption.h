// Caption: the area by which a frameless window is dragged. Pressing the
// left button on it (or on a plain control inside it) and moving past the
// drag distance moves the window (WindowMover): the window system's own
// move where it offers one, else the window follows the mouse until the
// button is released. A click without such a move leaves the window alone.
//
// Thread: UI thread. Owned by its parent widget.
#ifndef UIKIT_CAPTION_H_
#define UIKIT_CAPTION_H_

#include <QPointer>

#include "uikit/window.h"
#include "uikit/window_mover.h"

namespace uikit {

class Caption : public Window {
 public:
  static constexpr char kClassName[] = "caption";

  explicit Caption(QWidget* parent);

  std::vector<std::string_view> ClassChain() const override;

  // True while the caption's press may still become a move, or moves the
  // window itself (no system move).
  bool pressed_for_move() const { return mover_ && !mover_->finished(); }
  bool dragging() const { return mover_ && mover_->following(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QPointer<WindowMover> mover_;
};

}  // namespace uikit

#endif  // UIKIT_CAPTION_H_
