// WindowMover: moves a top-level window with the mouse while the left
// button stays down, for requests to move a window that do not come from a
// press on a toolkit control (a web page asking to be dragged). Asks the
// window system first (it moves windows itself where it can, with snapping
// and all); where it cannot (no window manager, the offscreen platform) it
// follows the mouse through an application-wide event filter until the
// button is released.
//
//   new WindowMover(host_window);   // owned by the window, ends by itself
//
// Thread: UI thread. Owned by the window it moves (Qt parent); deletes
// itself when the move ends.
#ifndef UIKIT_WINDOW_MOVER_H_
#define UIKIT_WINDOW_MOVER_H_

#include <QObject>
#include <QPoint>

class QWidget;

namespace uikit {

class WindowMover : public QObject {
 public:
  explicit WindowMover(QWidget* window);
  ~WindowMover() override;

  // Whether the window system took the move over (then this object is
  // already on its way out).
  bool by_window_system() const { return by_window_system_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Finish();

  QWidget* const window_;
  QPoint offset_;  // window position minus cursor position at the start
  bool by_window_system_ = false;
  bool finished_ = false;
};

}  // namespace uikit

#endif  // UIKIT_WINDOW_MOVER_H_
