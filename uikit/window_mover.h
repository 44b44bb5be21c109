// WindowMover: moves a top-level window with the mouse while the left
// button stays down. A press alone never moves anything: the move starts
// only once the pointer has gone the platform's drag distance
// (QApplication::startDragDistance) from where the button went down, with
// the button still held, so a quick click on a caption or a page's drag
// area leaves the window where it is. Past that distance the window follows
// the mouse through an application-wide event filter; only on Wayland,
// where a program cannot place its windows, does it ask the window system
// to move it. (On X11 a window manager that gets such a request after a
// quick release starts a move nothing ends.) The move ends at the release, and also
// when a move arrives without the button held (a release the program never
// saw, say one that went to another window).
//
//   new WindowMover(host_window, press_at);   // owned by the window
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
  // `press_at`: where the left button went down, in global coordinates.
  WindowMover(QWidget* window, QPoint press_at);
  ~WindowMover() override;

  // Past the drag distance, the window follows the mouse (no system move).
  bool following() const { return following_; }
  // Whether the window system took the move over (then this object is
  // already on its way out).
  bool by_window_system() const { return by_window_system_; }
  bool finished() const { return finished_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The pointer is at `global` with the button held.
  void MoveTo(QPoint global);
  void Finish();

  QWidget* const window_;
  const QPoint press_at_;
  QPoint offset_;  // window position minus the press position
  bool following_ = false;
  bool by_window_system_ = false;
  bool finished_ = false;
};

}  // namespace uikit

#endif  // UIKIT_WINDOW_MOVER_H_
