// CMainDlg: the launcher's main window, and the view the download tasks
// drive (FerrowProcessDelegate). It owns the task manager, decides what the
// start button does from the install state (download, repair, update, or
// start the game), animates the progress line from the frame timeline, and
// shows the figures of a running download in a small panel.
//
// When there is nothing left to do it starts the game's starter, waits for
// it, and ends the launcher process with exit code 0 on the spot: there is
// no teardown after that.
//
//   auto* main_window = new CMainDlg();      // deletes itself once destroyed
//   main_window->Create(nullptr);
//   main_window->InitDialog();                // may start the game and end here
//   main_window->CenterWindow();
//   main_window->show();                      // or stays hidden under "quiet"
//
// Closing or minimising the window hides it while the tray icon can bring it
// back; the launcher ends when the window is destroyed (the last open
// window ends the UI loop).
//
// Thread: UI thread, like every FerrowProcessDelegate call.
#ifndef LAUNCHER_UI_MAIN_DLG_H_
#define LAUNCHER_UI_MAIN_DLG_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "launcher/ferrow_process_delegate.h"
#include "launcher/full_package_progress.h"
#include "launcher/ui/link_button_table.h"
#include "launcher/ui/progress_animator.h"
#include "launcher/ui/quiet_progress_printer.h"
#include "launcher/ui/taskbar_progress.h"
#include "uikit/host_window.h"
#include "uikit/timeline_handler.h"
#include "utils/install_state.h"

class TaskMgr;

class CMainDlg : public uikit::HostWindow,
                 public FerrowProcessDelegate,
                 public uikit::TimelineHandler {
 public:
  // Application messages the main window answers (PostAppMessage).
  enum AppMessage {
    kToggleNoticeDialog = 2,
    kNoticeDialogClosed = 3,
    kTrayIconCallback = 4,
  };

  CMainDlg();
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;
  ~CMainDlg() override;

  // Process-wide values.
  // Main windows initialised and not yet destroyed.
  static int open_window_count();
  // Whether windows follow the screen's scale (decided by the main window's
  // initialisation).
  static bool auto_scale();
  // The main window shows at scale 200.
  static bool is_high_resolution();
  // The exit code of the launcher once the UI loop has ended: 0, or 1 when
  // a run without a window gave up after a failure nobody could answer.
  static int exit_code();

  // Instead of running the game's starter and ending the process: what a
  // test wants done with the starter's path. Empty: the real thing.
  using GameStartHandler = std::function<void(const std::filesystem::path& starter)>;
  static void SetGameStartHandlerForTesting(GameStartHandler handler);
  // How long an unattended download may go without any sign of progress.
  static void SetStallLimitForTesting(std::chrono::milliseconds limit);

  // FerrowProcessDelegate:
  void AskCancelDownload() override;
  void RefreshStartButton() override;
  void SetProgress(float target, bool animate, float lead) override;
  void SetProgressText(const std::string& text) override;
  void SetStartButton(const std::string& text, bool enabled, const std::string& skin) override;
  void SetProgressTextLater(int ticks, const std::string& text) override;
  void StartProgressCreep(int n) override;
  void SetProgressRange(float from, float to) override;
  void ShowFullPackageProgress(const FullPackageProgress& progress) override;
  void ReportLaunchFailure(int code, const std::string& message) override;
  void OfferDownloadRetry() override;
  void ShowFullPackagePanel(bool show) override;
  void SetNewDownloadMethod(bool on) override;
  bool IsNewDownloadMethod() override;
  void RefreshNetInfo() override;
  bool IsQuietMode() override;
  bool IsWindowActive() override;

  // Ends the launcher with exit code 1, saying `why` and where the log is on
  // standard error, and `why` in the log. The window is destroyed from the
  // loop, later: the caller may be a task that the teardown destroys.
  void GiveUp(const std::string& why);

  // The start button's action: confirm a repair, then start the game or
  // the download.
  void OnStartButton();

  TaskMgr* task_mgr() const { return task_mgr_.get(); }
  const ProgressAnimator& progress() const { return progress_; }
  bool panel_shown() const { return panel_shown_; }
  // The taskbar button shows progress.
  bool has_taskbar_progress() const { return taskbar_progress_ != nullptr; }

 protected:
  // uikit::HostWindow:
  void OnInitDialog() override;
  bool OnCommand(uikit::Window* sender) override;
  void OnCloseRequested() override;
  void OnMinimizeChanged(bool minimized) override;
  void OnActivationChanged(bool active) override;
  void OnDestroy() override;
  void OnAppMessage(int code) override;
  void OnScaleChanged(int new_scale, const QPoint& suggested_top_left) override;

  // uikit::TimelineHandler:
  void OnNextFrame() override;

 private:
  void SetUpUi();
  void StartDownload();
  void StopDownload();
  void StartGame();
  void ShowProgress(float x);
  void HideToTray();
  void ToggleFullPackagePanelDetails();
  void OnLinkMouseUp(uikit::Window* sender);
  void OnQrCodeHover(uikit::Window* sender);
  void UpdateNetInfoTexts();
  void SetControlText(const char* name, const std::string& text);
  void SetControlShown(const char* name, bool shown);
  // Nobody can pick up after a failure: no window shown, no tray icon to
  // show it again.
  bool IsUnattended() const;
  // Any report from the running task counts as a sign of life.
  void NoteActivity();

  std::unique_ptr<TaskMgr> task_mgr_;
  std::unique_ptr<TaskbarProgress> taskbar_progress_;
  ProgressAnimator progress_;
  FullPackageProgress last_progress_;
  bool panel_shown_ = false;
  std::string net_info_;
  const LinkButtonTable links_;
  // The tray of the window: its icon, menu and speed limit.
  bool tray_icon_added_ = false;
  bool speed_limit_enabled_ = false;
  int speed_limit_mb_ = 5;
  bool window_active_ = true;
  bool counted_open_ = false;
  bool giving_up_ = false;
  // What the download started in this run had to do (Ready: none ran); a
  // quiet run's result line says what came of it.
  InstallState download_from_ = Ready;
  // The latest text of the progress line: after a failure, its cause.
  std::string last_progress_text_;
  std::chrono::steady_clock::time_point last_activity_;
  QuietProgressPrinter progress_printer_;
};

#endif  // LAUNCHER_UI_MAIN_DLG_H_
