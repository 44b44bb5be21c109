// ProgressPanel: the main window's progress line (the bar, its text and
// the taskbar button's progress), the panel with the figures of a running
// download that lies over the start button, and the network identity line
// that shares the panel's place. It reads and writes the window's controls
// by name; the window decides when.
//
//   ProgressPanel panel(*window);
//   panel.SetProgress(0.4f, true, 0.05f);
//   panel.ShowPanel(true);
//   panel.ShowFigures(progress);      // only while the panel shows
//   panel.ShowFailedState();          // after a failed download
//
// Thread: UI thread. Owned by the main window, which it borrows.
#ifndef LAUNCHER_UI_PROGRESS_PANEL_H_
#define LAUNCHER_UI_PROGRESS_PANEL_H_

#include <memory>
#include <string>

#include "launcher/full_package_progress.h"
#include "launcher/ui/progress_animator.h"
#include "launcher/ui/taskbar_progress.h"

namespace uikit {
class HostWindow;
}

class ProgressPanel {
 public:
  // `window` (borrowed) holds the controls and outlives the panel.
  explicit ProgressPanel(const uikit::HostWindow& window);
  ProgressPanel(const ProgressPanel&) = delete;
  ProgressPanel& operator=(const ProgressPanel&) = delete;
  ~ProgressPanel();

  // The progress line ----------------------------------------------------

  // Moves the line towards `target` (see ProgressAnimator::SetProgress).
  void SetProgress(float target, bool animate, float lead);
  // Shows the line at `x` (0..1 of the whole), on the bar and the taskbar.
  void ShowProgress(float x);
  // The line's text; an empty text keeps the last one as the cause of a
  // failure.
  void SetText(const std::string& text);
  // The latest text that was not empty: after a failure, its cause.
  const std::string& last_text() const { return last_text_; }
  ProgressAnimator& animator() { return animator_; }
  const ProgressAnimator& animator() const { return animator_; }
  // The taskbar button shows progress.
  bool has_taskbar_progress() const { return taskbar_progress_ != nullptr; }

  // The panel --------------------------------------------------------------

  void ShowPanel(bool show);
  // The panel's details button: its figures come and go.
  void ToggleDetails();
  bool shown() const { return shown_; }
  // The figures of a running download, written while the panel shows and
  // kept for the cancel question.
  void ShowFigures(const FullPackageProgress& progress);
  const FullPackageProgress& last_figures() const { return last_figures_; }
  // A repair run's panel: its labels and skin say "repair".
  void ShowRepairLook();
  // After a failed download: the figures go and the panel with them,
  // uncovering the start button for a retry; the line says what failed in
  // a few words (the whole cause goes to the log).
  void ShowFailedState();

  // The network identity line (UTF-8; empty: none) ------------------------

  void SetNetInfo(std::string net_info);

 private:
  const uikit::HostWindow& window_;
  ProgressAnimator animator_;
  std::unique_ptr<TaskbarProgress> taskbar_progress_;
  std::string last_text_;
  FullPackageProgress last_figures_;
  bool shown_ = false;
  std::string net_info_;
};

#endif  // LAUNCHER_UI_PROGRESS_PANEL_H_
