// CMainDlg: the launcher's main window, and the view the download tasks
// drive (FerrowProcessDelegate). It owns the task manager and wires the
// parts of the window together: what the start button does
// (StartButtonState: download, repair, update, or start the game), the
// progress line and the panel with the figures of a running download
// (ProgressPanel, animated from the frame timeline), the questions about a
// download (DownloadQuestions), and the tray icon with the speed limit
// (TrayController).
//
// When there is nothing left to do it starts the game's starter, waits for
// it, and destroys itself from the loop, which ends the launcher with exit
// code 0 through the entry's usual exit order.
//
//   auto* main_window = new CMainDlg();      // deletes itself once destroyed
//   main_window->Create(nullptr);
//   main_window->InitDialog();                // may start the game (game_started())
//   main_window->CenterWindow();
//   main_window->show();                      // or stays hidden under "quiet"
//
// The tray icon belongs to the window: its menu shows or hides the window,
// switches the download speed limit and the download method, sets the
// limit in a small dialog (CSpeedLimitDlg) and quits. Closing or
// minimising the window hides it while the icon is in a tray to bring it
// back (and shows it again if the tray host goes away). Without a tray,
// closing ends the launcher, but a running download only after the player
// said yes to the cancel question; minimised, the window keeps its frame
// ticks, so a download that ends still starts the game. The launcher ends
// when the window is destroyed (the last open window ends the UI loop).
//
// Thread: UI thread, like every FerrowProcessDelegate call.
#ifndef LAUNCHER_UI_MAIN_DLG_H_
#define LAUNCHER_UI_MAIN_DLG_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QPointer>
#include <QTimer>

#include "install/install_state.h"
#include "launcher/ferrow_process_delegate.h"
#include "launcher/full_package_progress.h"
#include "launcher/ui/download_questions.h"
#include "launcher/ui/link_button_table.h"
#include "launcher/ui/notice_overview_dlg.h"
#include "launcher/ui/progress_animator.h"
#include "launcher/ui/progress_panel.h"
#include "launcher/ui/quiet_progress_printer.h"
#include "launcher/ui/start_button_state.h"
#include "launcher/ui/tray_controller.h"
#include "uikit/host_window.h"
#include "uikit/timeline_handler.h"
#include "uikit/tray_icon.h"

class TaskMgr;

class CMainDlg : public uikit::HostWindow,
                 public FerrowProcessDelegate,
                 public uikit::TimelineHandler,
                 public uikit::TrayIcon::Delegate {
 public:
  // Commands of the tray menu (kTrayShowHide, kTrayQuit, ...).
  using enum TrayController::Command;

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
  // The game was started (and has ended): the window is on its way out.
  static bool game_started();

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

  // Shows the window in front (restored when minimised).
  void ShowMainWindow();
  // Hides the window; the tray icon brings it back.
  void HideToTray();
  void ToggleMainWindow();
  // Opens the notice window (over the dialog the player is in, if any), or
  // closes it when it is open.
  void ToggleNoticeDialog();
  // The tray's quit: ends the open dialogs, then destroys the window, which
  // ends the launcher.
  void Quit();
  // The launcher was started again while this one runs: the window shows
  // in front (restored from the tray), or under "quiet" the request is
  // only logged.
  void OnSecondStart();
  CNoticeOverviewDlg* notice_dialog() const { return notice_dialog_.data(); }

  // uikit::TrayIcon::Delegate:
  void OnTrayActivated(uikit::TrayIcon::Activation how) override;
  void OnTrayCommand(int id) override;

  TaskMgr* task_mgr() const { return task_mgr_.get(); }
  const ProgressAnimator& progress() const { return panel_.animator(); }
  bool panel_shown() const { return panel_.shown(); }
  // The taskbar button shows progress.
  bool has_taskbar_progress() const { return panel_.has_taskbar_progress(); }
  uikit::TrayIcon* tray() const { return tray_.icon(); }
  bool tray_icon_added() const { return tray_.icon_added(); }
  bool speed_limit_enabled() const { return tray_.speed_limit_enabled(); }
  int speed_limit_mb() const { return tray_.speed_limit_mb(); }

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

  // QWidget:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

  // uikit::TimelineHandler:
  void OnNextFrame() override;

 private:
  void SetUpUi();
  void StartDownload();
  void StopDownload();
  void StartGame();
  // Asks the cancel question when a download runs (OK stops it). True when
  // nothing runs any more.
  bool ConfirmStopDownload();
  // Shows the window in front with the dialogs and the notice window the
  // player has open above it.
  void BringForward();
  void ToggleSpeedLimit();
  void AskSpeedLimitValue();
  // Reads the download method back from the content network flag, which
  // the failure dialog and the feedback link may have switched.
  void ReloadDownloadMethod();
  void OnLinkMouseUp(uikit::Window* sender);
  void OnQrCodeHover(uikit::Window* sender);
  // Nobody can pick up after a failure: no window shown, no tray icon to
  // show it again.
  bool IsUnattended() const;
  // Any report from the running task counts as a sign of life.
  void NoteActivity();

  std::unique_ptr<TaskMgr> task_mgr_;
  // The open notice window, if any (it deletes itself when it ends).
  QPointer<CNoticeOverviewDlg> notice_dialog_;
  StartButtonState start_button_;
  ProgressPanel panel_;
  const LinkButtonTable links_;
  // The tray of the window: its icon, menu and speed limit.
  TrayController tray_;
  // While hidden: a tray host that went away must not take the window with
  // it.
  QTimer tray_watch_;
  bool window_active_ = true;
  bool counted_open_ = false;
  bool giving_up_ = false;
  std::chrono::steady_clock::time_point last_activity_;
  QuietProgressPrinter progress_printer_;
  DownloadQuestions questions_;
};

#endif  // LAUNCHER_UI_MAIN_DLG_H_
