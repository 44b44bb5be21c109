// CMainDlg: the launcher's main window, and the view the download tasks
// drive (FerrowProcessDelegate). It owns the task manager, decides what the
// start button does from the install state (download, repair, update, or
// start the game), animates the progress line from the frame timeline, and
// shows the figures of a running download in a small panel.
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
// The tray icon (uikit::TrayIcon) belongs to the window: its menu shows or
// hides the window, switches the download speed limit and the download
// method, sets the limit in a small dialog (CSpeedLimitDlg) and quits.
// Closing or minimising the window hides it while the icon is in a tray to
// bring it back (and shows it again if the tray host goes away). Without a
// tray, closing ends the launcher, but a running download only after the
// player said yes to the cancel question; minimised, the window keeps its
// frame ticks, so a download that ends still starts the game. The launcher
// ends when the window is destroyed (the last open window ends the UI loop).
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
#include "launcher/ui/link_button_table.h"
#include "launcher/ui/notice_overview_dlg.h"
#include "launcher/ui/progress_animator.h"
#include "launcher/ui/quiet_progress_printer.h"
#include "launcher/ui/taskbar_progress.h"
#include "uikit/host_window.h"
#include "uikit/message_box.h"
#include "uikit/timeline_handler.h"
#include "uikit/tray_icon.h"

class TaskMgr;

class CMainDlg : public uikit::HostWindow,
                 public FerrowProcessDelegate,
                 public uikit::TimelineHandler,
                 public uikit::TrayIcon::Delegate {
 public:
  // Commands of the tray menu.
  enum TrayCommand {
    kTrayShowHide = 1,
    kTraySpeedLimit = 2,
    kTraySetSpeedLimit = 3,
    kTrayQuit = 4,
    kTrayNewDownloadMethod = 5,
  };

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
  const ProgressAnimator& progress() const { return progress_; }
  bool panel_shown() const { return panel_shown_; }
  // The taskbar button shows progress.
  bool has_taskbar_progress() const { return taskbar_progress_ != nullptr; }
  uikit::TrayIcon* tray() const { return tray_.get(); }
  bool tray_icon_added() const { return tray_icon_added_; }
  bool speed_limit_enabled() const { return speed_limit_enabled_; }
  int speed_limit_mb() const { return speed_limit_mb_; }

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
  void ShowProgress(float x);
  // Asks the cancel question when a download runs (OK stops it). True when
  // nothing runs any more.
  bool ConfirmStopDownload();
  // Shows the window in front with the dialogs and the notice window the
  // player has open above it.
  void BringForward();
  void AddTrayIcon();
  // Whether the tray icon can bring a hidden window back now.
  bool TrayUsable() const;
  void UpdateTrayShowItem();
  void UpdateTraySpeedLimitItem();
  void UpdateTrayDownloadMethodItem();
  void ToggleSpeedLimit();
  void AskSpeedLimitValue();
  void ToggleFullPackagePanelDetails();
  void OnLinkMouseUp(uikit::Window* sender);
  void OnQrCodeHover(uikit::Window* sender);
  void UpdateNetInfoTexts();
  void SetControlText(const char* name, const std::string& text);
  void SetControlShown(const char* name, bool shown);
  // After a failed download: the panel's figures go and the panel with
  // them, uncovering the start button for a retry; the progress line says
  // what failed in a few words (the whole cause goes to the log).
  void ShowFailedState();
  // A question, on a line of its own on the console.
  uikit::MessageBoxResult Ask(const uikit::MessageBoxRequest& request);
  // Nobody can pick up after a failure: no window shown, no tray icon to
  // show it again.
  bool IsUnattended() const;
  // Any report from the running task counts as a sign of life.
  void NoteActivity();

  std::unique_ptr<TaskMgr> task_mgr_;
  // The open notice window, if any (it deletes itself when it ends).
  QPointer<CNoticeOverviewDlg> notice_dialog_;
  std::unique_ptr<TaskbarProgress> taskbar_progress_;
  ProgressAnimator progress_;
  FullPackageProgress last_progress_;
  bool panel_shown_ = false;
  std::string net_info_;
  const LinkButtonTable links_;
  // The tray of the window: its icon, menu and speed limit.
  std::unique_ptr<uikit::TrayIcon> tray_;
  bool tray_icon_added_ = false;
  bool speed_limit_enabled_ = false;
  int speed_limit_mb_ = 5;
  // When a click last toggled the window: hosts that report double clicks
  // send a click first, and the double click is the same gesture.
  std::chrono::steady_clock::time_point last_click_toggle_;
  // While hidden: a tray host that went away must not take the window with
  // it.
  QTimer tray_watch_;
  bool window_active_ = true;
  bool counted_open_ = false;
  bool giving_up_ = false;
  // What the download started in this run had to do (Ready: none ran); a
  // quiet run's result line says what came of it.
  InstallState download_from_ = Ready;
  bool repair_run_ = false;
  // The latest text of the progress line: after a failure, its cause.
  std::string last_progress_text_;
  std::chrono::steady_clock::time_point last_activity_;
  QuietProgressPrinter progress_printer_;
};

#endif  // LAUNCHER_UI_MAIN_DLG_H_
