#include "launcher/ui/main_dlg.h"

#include <atomic>
#include <cstdio>

#include <QApplication>
#include <QPointer>

#include "base/command_line.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "base/task_runner.h"
#include "install/install_state.h"
#include "install/launcher_switches.h"
#include "launcher/ferrow_download_task_base.h"
#include "launcher/game_starter.h"
#include "launcher/process_utils.h"
#include "launcher/task_mgr.h"
#include "launcher/ui/age_tip_dlg.h"
#include "launcher/ui/famous_person_dlg.h"
#include "launcher/ui/named_controls.h"
#include "launcher/ui/speed_limit_dlg.h"
#include "platform/deployment.h"
#include "platform/paths.h"
#include "qv_post_log/qv_post_log.h"
#include "qv_post_log/telemetry_sender.h"
#include "system/misc_utils.h"
#include "uikit/button.h"
#include "uikit/dpi_scale.h"

namespace {

// How often a window hidden to the tray checks that the tray is still there.
constexpr int kTrayWatchMs = 2000;

// A repair replaces files these programs hold open: their copies started
// from the game or launcher directory are ended first.
constexpr const char* kProgramsEndedBeforeRepair[] = {
    "launch.exe", "boost.exe", "client.exe", "GDShell.exe", "Game_x64r.exe", "Game_x64r_future.exe",
};

// Links whose mouse-up the window handles; the table's buttons are added.
constexpr char kFaqButton[] = "btn_faq";
constexpr char kFeedbackButton[] = "btn_feedback";

std::atomic<int> g_open_windows{0};
bool g_new_download_method = true;
bool g_auto_scale = false;
bool g_high_resolution = false;
int g_exit_code = 0;
bool g_game_started = false;
CMainDlg::GameStartHandler g_game_start_handler;
// A worker that cannot plan a download reports nothing at all, and a player
// would cancel; a run nobody watches gives up after this long instead.
std::chrono::milliseconds g_stall_limit = std::chrono::minutes(3);

QString Q(const std::string& utf8) {
  return QString::fromStdString(utf8);
}

}  // namespace

CMainDlg::CMainDlg()
    : uikit::HostWindow(QStringLiteral("LAYOUT:XML_MAINWND")),
      panel_(*this),
      links_(BuildLinkButtonTable(platform::GetDeployment())),
      tray_(this),
      progress_printer_(stderr),
      questions_(this, progress_printer_) {
  SetAutoDelete(true);
  // The completion watch runs on the frame ticks: a minimised window must
  // still start the game when its download ends.
  set_ticks_while_minimized(true);
  tray_watch_.setInterval(kTrayWatchMs);
  QObject::connect(&tray_watch_, &QTimer::timeout, this, [this] {
    if (isHidden() && !tray_.Usable()) {
      LOG(WARNING) << "the tray is gone: the main window shows again";
      ShowMainWindow();
    }
  });
}

CMainDlg::~CMainDlg() {
  // A window deleted without DestroyWindow() (its creator gave up on it)
  // still must not leave the task manager or the count behind.
  UnregisterTimelineHandler(this);
  tray_.Remove();
  task_mgr_.reset();
  if (counted_open_)
    --g_open_windows;
}

int CMainDlg::open_window_count() {
  return g_open_windows.load();
}

bool CMainDlg::auto_scale() {
  return g_auto_scale;
}

bool CMainDlg::is_high_resolution() {
  return g_high_resolution;
}

int CMainDlg::exit_code() {
  return g_exit_code;
}

bool CMainDlg::game_started() {
  return g_game_started;
}

void CMainDlg::SetGameStartHandlerForTesting(GameStartHandler handler) {
  g_game_start_handler = std::move(handler);
}

void CMainDlg::SetStallLimitForTesting(std::chrono::milliseconds limit) {
  g_stall_limit = limit;
}

// Initialisation ----------------------------------------------------------

void CMainDlg::OnInitDialog() {
  ++g_open_windows;
  counted_open_ = true;
  g_auto_scale = uikit::ComputeAutoScale(this);
  ApplyInitialScale(g_auto_scale);
  g_high_resolution = scale() > 100;
  RefreshPatchState();
  task_mgr_ = std::make_unique<TaskMgr>(this);

  SetUpUi();

  g_new_download_method = !HasCdnFlag();
  // Spinning disks suffer from the new method's many small scattered
  // writes: they keep the content network method.
  if (!IsLowSeekPenaltyDisk(GetGameDir())) {
    SetCdnFlag();
    g_new_download_method = false;
  }
  tray_.Add(isHidden(), g_new_download_method);
  panel_.SetNetInfo(base::UTF16ToUTF8(GetDeviceInfo()));
}

void CMainDlg::SetUpUi() {
  for (const auto& [button, url] : links_)
    Subscribe(Q(button), uikit::EventKind::kMouseUp,
              [this](uikit::Window* w) { OnLinkMouseUp(w); });
  if (!links_.count(kFeedbackButton)) {
    Subscribe(QString::fromLatin1(kFeedbackButton), uikit::EventKind::kMouseUp,
              [this](uikit::Window* w) { OnLinkMouseUp(w); });
  }
  Subscribe(QString::fromLatin1(kFaqButton), uikit::EventKind::kMouseUp,
            [this](uikit::Window* w) { OnLinkMouseUp(w); });
  for (const char* name : {"btn_weibo", "btn_weixin"}) {
    Subscribe(QString::fromLatin1(name), uikit::EventKind::kHover,
              [this](uikit::Window* w) { OnQrCodeHover(w); });
  }

  // In the ready state this starts the game and ends the process here.
  RefreshStartButton();
  ShowFullPackagePanel(false);

  // After the first evaluation, which therefore uses the default directory.
  // A relative path counts from the launcher directory, once, here: the
  // download engine takes only absolute roots.
  const std::string install_path =
      base::CommandLine::ForCurrentProcess()->GetSwitchValueASCII(switches::kInstallPath);
  if (!install_path.empty())
    SetGameDir(GetLauncherDir() / install_path);

  if (HasLauncherSwitch(switches::kAutoStartDownload) || IsQuiet())
    OnStartButton();

  if (HasLauncherSwitch(switches::kIsRepairFullbag))
    panel_.ShowRepairLook();
}

// Start button ------------------------------------------------------------

void CMainDlg::RefreshStartButton() {
  ShowFullPackagePanel(false);
  const StartButtonOffer offer = StartButtonState::OfferFor(QueryInstallState(), IsRepairMode());
  if (offer.action == StartAction::kDownload)
    SetStartButton(offer.text, true, offer.skin);
  switch (offer.shortcut) {
    case StartShortcut::kLauncher:
      CreateDesktopShortcut(platform::GetExecutablePath());
      break;
    case StartShortcut::kGame:
      CreateDesktopShortcut(GetGameDir() / "launch.exe");
      break;
    case StartShortcut::kNone:
      break;
  }
  if (offer.action == StartAction::kStartGame)
    StartGame();
}

void CMainDlg::SetStartButton(const std::string& text, bool enabled, const std::string& skin) {
  uikit::Button* button = FindChildByName2<uikit::Button>(QStringLiteral("btn_start"));
  if (!button)
    return;
  button->SetAttribute(QStringLiteral("skin"), Q(StartButtonState::SkinFor(skin, IsRepairMode())));
  // The pictures carry no words: the button says what it does.
  button->SetText(Q(text));
  button->setEnabled(enabled);
  button->update();
}

void CMainDlg::OnStartButton() {
  if (IsRepairMode()) {
    if (!questions_.ConfirmRepair(IsQuiet()))
      return;
    KillWorkersStartedFrom(GetLauncherDir());
    for (const char* program : kProgramsEndedBeforeRepair)
      KillProgramsStartedFrom(program, {GetGameDir(), GetLauncherDir()});
  }
  if (start_button_.Press(QueryInstallState(), IsRepairMode()) == StartAction::kStartGame)
    StartGame();
  else
    StartDownload();
}

void CMainDlg::StartDownload() {
  NoteActivity();
  task_mgr_->Start();
  task_mgr_->SetSpeedLimit(tray_.speed_limit());
  RegisterTimelineHandler(this);
  ShowFullPackagePanel(true);
}

void CMainDlg::StopDownload() {
  task_mgr_->Stop();
  UnregisterTimelineHandler(this);
  ShowFullPackagePanel(false);
}

void CMainDlg::StartGame() {
  if (g_game_started)
    return;
  ClearTempDownloadDir();
  const std::filesystem::path starter = GetGameDir() / "launch.exe";
  progress_printer_.Finish();
  if (IsQuiet()) {
    // The run's one-line result, before the game's own output.
    const std::string result = start_button_.ResultLine(GetInstalledVersion(true).ToString());
    std::fprintf(stderr, "%s\n", result.c_str());
    std::fflush(stderr);
  }
  if (g_game_start_handler) {
    PostLauncherEvent("new_launcher", "start_old_launch", "");
    g_game_start_handler(starter);
    return;
  }
  std::string why;
  if (!RunGameStarterAndWait(starter, &why)) {
    LOG(ERROR) << "the game was not started: " << why;
    std::fprintf(stderr, "the game was not started: %s\n", why.c_str());
  }
  PostLauncherEvent("new_launcher", "start_old_launch", "");
  // The launcher's work is done. It ends the way every run ends, through
  // the entry's exit order (its background work stopped before anything
  // global goes); the window is destroyed from the loop, as the caller may
  // be a task that the teardown destroys.
  g_game_started = true;
  UnregisterTimelineHandler(this);
  base::TaskRunner::GetCurrentDefault()->PostTask([self = QPointer<CMainDlg>(this)] {
    if (self)
      self->DestroyWindow();
  });
}

// Progress ----------------------------------------------------------------

void CMainDlg::SetProgress(float target, bool animate, float lead) {
  NoteActivity();
  panel_.SetProgress(target, animate, lead);
}

void CMainDlg::SetProgressText(const std::string& text) {
  NoteActivity();
  panel_.SetText(text);
  if (IsQuiet())
    progress_printer_.Print(text);
}

void CMainDlg::SetProgressTextLater(int ticks, const std::string& text) {
  panel_.animator().SetTextLater(ticks, text);
}

void CMainDlg::StartProgressCreep(int n) {
  panel_.animator().StartCreep(n);
}

void CMainDlg::SetProgressRange(float from, float to) {
  panel_.animator().SetRange(from, to);
}

void CMainDlg::OnNextFrame() {
  ProgressAnimator::Frame frame = panel_.animator().OnFrame();
  if (!frame.step)
    return;
  if (frame.show)
    panel_.ShowProgress(*frame.show);
  if (frame.text)
    SetProgressText(*frame.text);
  if (task_mgr_)
    task_mgr_->Tick();
  if (IsUnattended() && std::chrono::steady_clock::now() - last_activity_ > g_stall_limit)
    GiveUp("the download shows no progress");
}

void CMainDlg::NoteActivity() {
  last_activity_ = std::chrono::steady_clock::now();
}

// Full-package panel ------------------------------------------------------

void CMainDlg::ShowFullPackagePanel(bool show) {
  panel_.ShowPanel(show);
}

void CMainDlg::ShowFullPackageProgress(const FullPackageProgress& progress) {
  NoteActivity();
  panel_.ShowFigures(progress);
}

// Questions and failures ----------------------------------------------------

void CMainDlg::AskCancelDownload() {
  const std::string prompt = task_mgr_ ? task_mgr_->GetCancelPrompt() : std::string();
  const int minutes = static_cast<int>(panel_.last_figures().seconds_left / 60);
  if (questions_.ConfirmCancel(prompt, minutes))
    StopDownload();
}

bool CMainDlg::ConfirmStopDownload() {
  const FerrowDownloadTaskBase* task = task_mgr_ ? task_mgr_->current_task() : nullptr;
  if (!task || !task->running())
    return true;
  AskCancelDownload();
  return !task_mgr_->current_task() || !task_mgr_->current_task()->running();
}

void CMainDlg::ReportLaunchFailure(int code, const std::string& message) {
  PostLauncherEvent("new_launcher", "new_launcher_failed", std::to_string(code));
  questions_.TellFailure(message);
  if (IsUnattended())
    GiveUp((code == 3 ? "the update failed: " : "the download failed: ") + message);
}

void CMainDlg::OfferDownloadRetry() {
  panel_.ShowFailedState();
  const bool retry = questions_.OfferRetry();
  ReloadDownloadMethod();
  if (retry) {
    task_mgr_->Stop();
    StartDownload();
  } else if (IsUnattended()) {
    GiveUp("the download failed: " + panel_.last_text());
  }
}

bool CMainDlg::IsUnattended() const {
  return IsQuiet() && isHidden() && !tray_.Usable();
}

void CMainDlg::GiveUp(const std::string& why) {
  if (giving_up_ || g_game_started)
    return;
  giving_up_ = true;
  LOG(ERROR) << why << "; the launcher ends";
  progress_printer_.Finish();
  const std::string log = (GetLauncherDir() / qv_post_log::kLauncherLogFile).string();
  std::fprintf(stderr, "%s, see %s\n", why.c_str(), log.c_str());
  g_exit_code = 1;
  base::TaskRunner::GetCurrentDefault()->PostTask([self = QPointer<CMainDlg>(this)] {
    if (self)
      self->DestroyWindow();
  });
}

// Download method and network identity ---------------------------------------

void CMainDlg::SetNewDownloadMethod(bool on) {
  g_new_download_method = on;
  if (on)
    ClearCdnFlag();
  else
    SetCdnFlag();
  tray_.UpdateDownloadMethodItem(g_new_download_method);
}

bool CMainDlg::IsNewDownloadMethod() {
  return g_new_download_method;
}

void CMainDlg::ReloadDownloadMethod() {
  g_new_download_method = !HasCdnFlag();
  tray_.UpdateDownloadMethodItem(g_new_download_method);
}

void CMainDlg::RefreshNetInfo() {
  RefreshDeviceInfo();
  panel_.SetNetInfo(base::UTF16ToUTF8(GetDeviceInfo()));
}

bool CMainDlg::IsQuietMode() {
  return IsQuiet();
}

bool CMainDlg::IsWindowActive() {
  return window_active_;
}

// Controls ----------------------------------------------------------------

bool CMainDlg::OnCommand(uikit::Window* sender) {
  const QString& name = sender->name();
  if (name == u"btn_close") {
    OnCloseRequested();
  } else if (name == u"btn_min") {
    Minimize();
  } else if (name == u"btn_start") {
    OnStartButton();
  } else if (name == u"btn_cancel_download_full_bag") {
    AskCancelDownload();
  } else if (name == u"btn_download_tip") {
    panel_.ToggleDetails();
  } else if (name == u"btn_age_tip") {
    CAgeTipDlg::Run(this);
  } else if (name == u"btn_famous") {
    CFamousPersonDlg::Run(this);
  } else {
    return false;
  }
  return true;
}

void CMainDlg::OnLinkMouseUp(uikit::Window* sender) {
  const std::string name = sender->name().toStdString();
  if (name == kFaqButton) {
    OpenHelpPage();
    CollectDownloadDiagnostics();
    return;
  }
  if (name == kFeedbackButton) {
    SwitchDownloadMethodAndReport();
    ReloadDownloadMethod();
  }
  auto link = links_.find(name);
  if (link != links_.end())
    OpenUrlInBrowser(link->second);
}

void CMainDlg::OnQrCodeHover(uikit::Window* sender) {
  const bool weibo = sender->name() == u"btn_weibo";
  SetControlShown(*this, "img_weibo_tip", weibo);
  SetControlShown(*this, "img_weixin_tip", !weibo);
}

// Window life -------------------------------------------------------------

void CMainDlg::ShowMainWindow() {
  tray_watch_.stop();
  showNormal();
  raise();
  activateWindow();
}

void CMainDlg::HideToTray() {
  hide();
  // Hidden from the minimised state, it comes back restored.
  if (IsMinimized())
    setWindowState(windowState() & ~Qt::WindowMinimized);
  if (tray_.icon())
    tray_watch_.start();
}

void CMainDlg::ToggleMainWindow() {
  if (isHidden())
    ShowMainWindow();
  else
    HideToTray();
}

void CMainDlg::OnCloseRequested() {
  if (tray_.Usable()) {
    HideToTray();
    return;
  }
  // Nobody could show the window again: closing ends the launcher, but
  // never a running download without the player's word.
  if (ConfirmStopDownload())
    DestroyWindow();
}

void CMainDlg::OnMinimizeChanged(bool minimized) {
  // Without a tray the taskbar brings the window back, so it stays
  // minimised (and keeps ticking). Hidden from the loop: minimising goes on
  // to show the window after this.
  if (!minimized || !tray_.Usable())
    return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (IsMinimized() && tray_.Usable() && !is_destroyed())
          HideToTray();
      },
      Qt::QueuedConnection);
}

void CMainDlg::showEvent(QShowEvent* event) {
  uikit::HostWindow::showEvent(event);
  tray_.UpdateShowItem(isHidden());
}

void CMainDlg::hideEvent(QHideEvent* event) {
  uikit::HostWindow::hideEvent(event);
  tray_.UpdateShowItem(isHidden());
}

// Tray ----------------------------------------------------------------------

void CMainDlg::OnTrayActivated(uikit::TrayIcon::Activation how) {
  // A dialog waits for the player: the icon brings it forward, with the
  // window it belongs to, and never hides them.
  if (how != uikit::TrayIcon::Activation::kContextMenu &&
      !uikit::HostDialog::RunningModalDialogs().empty()) {
    BringForward();
    return;
  }
  if (tray_.TakeToggleGesture(how))
    ToggleMainWindow();
}

void CMainDlg::OnTrayCommand(int id) {
  if (is_destroyed())
    return;
  if (id == kTrayQuit) {
    Quit();
    return;
  }
  // A question or dialog is open and waits for its answer: the menu's
  // other commands would change the window under it.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    modal->raise();
    modal->activateWindow();
    return;
  }
  switch (id) {
    case kTrayShowHide:
      ToggleMainWindow();
      break;
    case kTraySpeedLimit:
      ToggleSpeedLimit();
      break;
    case kTraySetSpeedLimit:
      AskSpeedLimitValue();
      break;
    case kTrayNewDownloadMethod:
      SetNewDownloadMethod(!g_new_download_method);
      break;
    default:
      break;
  }
}

void CMainDlg::Quit() {
  if (is_destroyed())
    return;
  if (notice_dialog_) {
    notice_dialog_->Close();
    notice_dialog_.clear();
  }
  if (uikit::HostDialog::RunningModalDialogs().empty()) {
    DestroyWindow();
    return;
  }
  // The open dialogs end first (their questions answered "cancel"); the
  // window goes once every modal run has returned, so no caller of a
  // dialog finds the window gone under it.
  uikit::HostDialog::EndRunningModalDialogs();
  QMetaObject::invokeMethod(
      this, [this] { Quit(); }, Qt::QueuedConnection);
}

void CMainDlg::ToggleSpeedLimit() {
  tray_.ToggleSpeedLimit();
  task_mgr_->SetSpeedLimit(tray_.speed_limit());
  tray_.ShowSpeedLimitBalloon();
}

void CMainDlg::AskSpeedLimitValue() {
  const std::optional<int> value = CSpeedLimitDlg::Run(this, tray_.speed_limit_mb());
  // The dialog may have outlived the window (quit from the tray meanwhile).
  if (!value || is_destroyed())
    return;
  tray_.SetSpeedLimitValue(*value);
  task_mgr_->SetSpeedLimit(tray_.speed_limit());
}

void CMainDlg::OnActivationChanged(bool active) {
  window_active_ = active;
}

void CMainDlg::OnDestroy() {
  UnregisterTimelineHandler(this);
  tray_watch_.stop();
  tray_.Remove();
  task_mgr_.reset();
  progress_printer_.Finish();
  if (counted_open_) {
    counted_open_ = false;
    if (--g_open_windows == 0) {
      if (base::MessageLoop* loop = base::MessageLoop::current())
        loop->QuitWhenIdle();
    }
  }
}

void CMainDlg::OnAppMessage(int code) {
  switch (code) {
    case kToggleNoticeDialog:
      ToggleNoticeDialog();
      break;
    case kNoticeDialogClosed:
      notice_dialog_.clear();
      break;
    case kTrayIconCallback:
      // The tray icon reports through TrayIcon::Delegate on this platform.
      break;
    default:
      LOG(WARNING) << "unknown application message " << code;
  }
}

void CMainDlg::ToggleNoticeDialog() {
  if (CNoticeOverviewDlg* open = notice_dialog_.data()) {
    notice_dialog_.clear();
    open->Close();
    return;
  }
  // Over the dialog the player is in (a page of the hall of fame asks for
  // the notices): owned by it, the notice window is above it and takes
  // input, where the dialog's modality would block a window of our own.
  std::vector<uikit::HostDialog*> modal = uikit::HostDialog::RunningModalDialogs();
  uikit::HostWindow* owner = this;
  if (!modal.empty())
    owner = modal.back();
  notice_dialog_ = CNoticeOverviewDlg::Open(owner);
}

void CMainDlg::OnSecondStart() {
  if (is_destroyed())
    return;
  if (IsQuiet()) {
    LOG(WARNING) << "the launcher was started again; running quiet, there is no window to show";
    return;
  }
  LOG(WARNING) << "the launcher was started again: the main window shows";
  BringForward();
}

void CMainDlg::BringForward() {
  ShowMainWindow();
  // A dialog the player left open stays in front of the window it blocks.
  for (uikit::HostDialog* dialog : uikit::HostDialog::RunningModalDialogs()) {
    dialog->raise();
    dialog->activateWindow();
  }
  if (notice_dialog_ && notice_dialog_->isVisible())
    notice_dialog_->raise();
}

void CMainDlg::OnScaleChanged(int new_scale, const QPoint& suggested_top_left) {
  if (is_destroyed())
    return;
  uikit::HostWindow::OnScaleChanged(new_scale, suggested_top_left);
  g_high_resolution = scale() > 100;
  uikit::Window* notice = FindChildByName(QStringLiteral("webview_notice"));
  if (!notice || !notice->IsClass("mbWebView"))
    return;
  const char* page = scale() <= 100 ? "/client/2020/v1.html" : "/client/2020/hd/v1.html";
  notice->SetAttribute(QStringLiteral("url"),
                       Q(JoinSitePath(platform::GetDeployment().game_site, page)));
}
