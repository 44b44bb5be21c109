// HostDialog: a host window that ends with a result. Run modally with
// DoModal() (the other windows of the program take no input meanwhile, but
// keep painting and ticking), or show it non-modally and end it later.
// Ending records the first result only and hides the dialog; the window
// itself stays until its owner deletes it. Closing it ends it with kCancel,
// and so does Escape, whatever the dialog shows: no dialog may trap the
// player.
//
// A dialog with an owner is modal to its owner's windows only: the rest of
// the program (the tray icon above all) still takes input, so the player
// can always reach the tray's commands.
//
// Thread: UI thread. Owned by its creator, or by the owner window it was
// created with (Qt parent).
#ifndef UIKIT_HOST_DIALOG_H_
#define UIKIT_HOST_DIALOG_H_

#include <memory>
#include <vector>

#include "uikit/host_window.h"

class QEventLoop;

namespace uikit {

class HostDialog : public HostWindow {
 public:
  static constexpr int kOk = 1;
  static constexpr int kCancel = 2;

  explicit HostDialog(QString layout_name);
  ~HostDialog() override;

  // Creates the dialog with `owner` when that has not happened, initialises
  // it, centres it on the owner and runs it until EndDialog(). Returns the
  // result, or -1 when the layout could not be built.
  int DoModal(QWidget* owner);
  // DoModal() for a dialog nobody needs afterwards: deletes it once it has
  // ended (or lets it go with its owner, should the owner be deleted while
  // it runs).
  static int RunAndDelete(std::unique_ptr<HostDialog> dialog, QWidget* owner);
  void EndDialog(int result);
  bool is_ended() const { return ended_; }
  int result() const { return result_; }

  // The modal runs that have not returned yet, innermost last.
  static std::vector<HostDialog*> RunningModalDialogs();
  // Ends every running modal dialog with kCancel, innermost first. Their
  // runs return once the event loop gets back to them.
  static void EndRunningModalDialogs();

 protected:
  void OnCloseRequested() override;
  // Escape, wherever the keyboard focus is (a web page keeps the key to
  // itself): closes the dialog. A dialog whose way out is one of its
  // answers gives that answer instead.
  virtual void OnEscape();

 private:
  bool ended_ = false;
  int result_ = 0;
  QEventLoop* modal_loop_ = nullptr;
};

}  // namespace uikit

#endif  // UIKIT_HOST_DIALOG_H_
