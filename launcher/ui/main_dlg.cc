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
#include "launcher/ui/failure_line.h"
#include "launcher/ui/famous_person_dlg.h"
#include "launcher/ui/full_package_panel_text.h"
#include "launcher/ui/speed_limit_dlg.h"
#include "platform/deployment.h"
#include "platform/paths.h"
#include "qv_post_log/qv_post_log.h"
#include "qv_post_log/telemetry_sender.h"
#include "system/misc_utils.h"
#include "uikit/application.h"
#include "uikit/button.h"
#include "uikit/dpi_scale.h"
#include "uikit/message_box.h"
#include "uikit/progress_bar.h"

namespace {

constexpr char kSkinStartRepair[] = "skin_btn_start_repair";

constexpr char16_t kRepairQuestion[] =
    u"即将进行客户端修复工作，修复前请确认游戏进程不在运行。\n"
    u"修复过程可能耗时较长，中途退出会引起游戏无法正常运行，请耐心等待修复完成。\n"
    u"点击【确定】进行修复。";
constexpr char16_t kRepairCaption[] = u"客户端修复工具";
constexpr char16_t kNoticeCaption[] = u"提示";

// The tray icon's tip, and the texts of its menu and balloons.
constexpr char16_t kTrayTip[] = u"Sunfold引擎安装器";
constexpr int kLongestTrayTip = 128;
constexpr char16_t kTrayHideWindow[] = u"隐藏主窗口(&S)";
constexpr char16_t kTrayShowWindow[] = u"显示主窗口(&S)";
constexpr char16_t kSpeedLimitItem[] = u"下载限速 (%1MB/s)";
constexpr char16_t kNewDownloadMethodItem[] = u"使用新下载方式";
constexpr char16_t kSetSpeedLimitItem[] = u"设置限速值...";
constexpr char16_t kQuitItem[] = u"退出程序(&X)";
constexpr char16_t kBalloonTitle[] = u"下载限速";
constexpr char16_t kBalloonEnabled[] = u"已启用下载限速：%1MB/s";
constexpr char16_t kBalloonDisabled[] = u"已禁用下载限速";
constexpr int kLongestBalloonText = 256;
// How often a window hidden to the tray checks that the tray is still there.
constexpr int kTrayWatchMs = 2000;

// What the start button says when it offers the work of an install state.
constexpr char kStartFullPackage[] = "下载完整包";
constexpr char kStartRepair[] = "修复客户端";
constexpr char kStartUpdate[] = "更新";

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

QString U(const char16_t* text) {
  return QString::fromUtf16(text);
}

// The cancel prompt carries one "%d" for the minutes left. It is filled in
// here rather than by printf: the text is not a format we control byte for
// byte.
std::string FillMinutes(const std::string& prompt, int minutes) {
  std::string text = prompt;
  const size_t at = text.find("%d");
  if (at != std::string::npos)
    text.replace(at, 2, std::to_string(minutes));
  return text;
}

}  // namespace

CMainDlg::CMainDlg()
    : uikit::HostWindow(QStringLiteral("LAYOUT:XML_MAINWND")),
      links_(BuildLinkButtonTable(platform::GetDeployment())),
      progress_printer_(stderr) {
  SetAutoDelete(true);
  // The completion watch runs on the frame ticks: a minimised window must
  // still start the game when its download ends.
  set_ticks_while_minimized(true);
  tray_watch_.setInterval(kTrayWatchMs);
  QObject::connect(&tray_watch_, &QTimer::timeout, this, [this] {
    if (isHidden() && !TrayUsable()) {
      LOG(WARNING) << "the tray is gone: the main window shows again";
      ShowMainWindow();
    }
  });
}

CMainDlg::~CMainDlg() {
  // A window deleted without DestroyWindow() (its creator gave up on it)
  // still must not leave the task manager or the count behind.
  UnregisterTimelineHandler(this);
  tray_.reset();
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
  AddTrayIcon();
  net_info_ = base::UTF16ToUTF8(GetDeviceInfo());
  UpdateNetInfoTexts();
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

  if (HasLauncherSwitch(switches::kIsRepairFullbag)) {
    SetControlText("s_start_dfb_version", "修复版本：");
    SetControlText("s_start_dfb_speed", "当前修复速度：");
    if (uikit::Window* panel =
            FindChildByName2<uikit::Window>(QStringLiteral("tip_download_full_bag_info")))
      panel->SetAttribute(QStringLiteral("skin"), QStringLiteral("skin_task_repair_tip"));
  }
}

// Start button ------------------------------------------------------------

void CMainDlg::RefreshStartButton() {
  ShowFullPackagePanel(false);
  switch (QueryInstallState()) {
    case NeedFullPackage:
      SetStartButton(IsRepairMode() ? kStartRepair : kStartFullPackage, true, kSkinStartInstall);
      CreateDesktopShortcut(platform::GetExecutablePath());
      break;
    case NeedPatches:
      SetStartButton(kStartUpdate, true, kSkinStartInstall);
      break;
    case Ready:
      CreateDesktopShortcut(GetGameDir() / "launch.exe");
      StartGame();
      break;
  }
}

void CMainDlg::SetStartButton(const std::string& text, bool enabled, const std::string& skin) {
  uikit::Button* button = FindChildByName2<uikit::Button>(QStringLiteral("btn_start"));
  if (!button)
    return;
  button->SetAttribute(QStringLiteral("skin"),
                       IsRepairMode() ? QString::fromLatin1(kSkinStartRepair) : Q(skin));
  // The pictures carry no words: the button says what it does.
  button->SetText(Q(text));
  button->setEnabled(enabled);
  button->update();
}

void CMainDlg::OnStartButton() {
  if (IsRepairMode()) {
    if (IsQuiet()) {
      // Nobody is there to ask, and the switch that started this run asked
      // for the repair: that is the answer (a box nobody closes would hold
      // the run for ever).
      progress_printer_.Say(base::UTF16ToUTF8(kRepairCaption) + ": " +
                            base::UTF16ToUTF8(kRepairQuestion) +
                            " -> answered: OK (started to repair)");
    } else if (Ask({this, QString::fromStdU16String(kRepairCaption),
                    QString::fromStdU16String(kRepairQuestion),
                    uikit::MessageBoxButtons::kOkCancel}) != uikit::MessageBoxResult::kOk) {
      return;
    }
    KillWorkersStartedFrom(GetLauncherDir());
    for (const char* program : kProgramsEndedBeforeRepair)
      KillProgramsStartedFrom(program, {GetGameDir(), GetLauncherDir()});
  }
  const InstallState state = QueryInstallState();
  if (state == Ready) {
    StartGame();
  } else {
    download_from_ = state;
    // The repair flag goes once the repair has finished: remember it.
    repair_run_ = IsRepairMode();
    StartDownload();
  }
}

void CMainDlg::StartDownload() {
  NoteActivity();
  task_mgr_->Start();
  task_mgr_->SetSpeedLimit(speed_limit_enabled_ ? speed_limit_mb_ : 0);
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
    const std::string version = GetInstalledVersion(true).ToString();
    std::string result = version + " is current";
    if (download_from_ == NeedFullPackage)
      result = (repair_run_ ? "repaired " : "installed ") + version;
    else if (download_from_ == NeedPatches)
      result = "updated to " + version;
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
  if (std::optional<float> x = progress_.SetProgress(target, animate, lead))
    ShowProgress(*x);
}

void CMainDlg::ShowProgress(float x) {
  progress_.set_shown(x);
  uikit::ProgressBar* bar = FindChildByName2<uikit::ProgressBar>(QStringLiteral("prog_bar"));
  if (!bar || x <= 0)
    return;
  const int value = progress_.BarValue(x);
  bar->SetValue(value);
  if (value >= 100) {
    taskbar_progress_.reset();
    return;
  }
  if (!taskbar_progress_)
    taskbar_progress_ = std::make_unique<TaskbarProgress>();
  taskbar_progress_->SetValue(value);
}

void CMainDlg::SetProgressText(const std::string& text) {
  NoteActivity();
  if (!text.empty())
    last_progress_text_ = text;
  SetControlText("prog_text", text);
  if (IsQuiet())
    progress_printer_.Print(text);
}

void CMainDlg::SetProgressTextLater(int ticks, const std::string& text) {
  progress_.SetTextLater(ticks, text);
}

void CMainDlg::StartProgressCreep(int n) {
  progress_.StartCreep(n);
}

void CMainDlg::SetProgressRange(float from, float to) {
  progress_.SetRange(from, to);
}

void CMainDlg::OnNextFrame() {
  ProgressAnimator::Frame frame = progress_.OnFrame();
  if (!frame.step)
    return;
  if (frame.show)
    ShowProgress(*frame.show);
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
  const QString value = show ? QStringLiteral("1") : QStringLiteral("0");
  for (const char16_t* name : {u"tip_download_full_bag_btns", u"tip_download_full_bag_info"}) {
    if (uikit::Window* w = FindChildByName2<uikit::Window>(QString::fromUtf16(name)))
      w->SetAttribute(QStringLiteral("show"), value);
  }
  panel_shown_ = show;
  if (!net_info_.empty())
    SetControlShown("text_net_info", !show);
}

void CMainDlg::ToggleFullPackagePanelDetails() {
  panel_shown_ = !panel_shown_;
  SetControlShown("tip_download_full_bag_info", panel_shown_);
  if (!net_info_.empty())
    SetControlShown("text_net_info", !panel_shown_);
}

void CMainDlg::ShowFullPackageProgress(const FullPackageProgress& progress) {
  NoteActivity();
  last_progress_ = progress;
  if (!panel_shown_)
    return;
  SetControlText("start_dfb_left_time", LeftTimeText(progress));
  SetControlText("start_dfb_progress", ProgressAmountText(progress));
  SetControlText("start_dfb_speed", SpeedText(progress));
  SetControlText("start_dfb_version", progress.version);
}

// Questions and failures ----------------------------------------------------

void CMainDlg::AskCancelDownload() {
  const std::string prompt = task_mgr_ ? task_mgr_->GetCancelPrompt() : std::string();
  if (!prompt.empty()) {
    const int minutes = static_cast<int>(last_progress_.seconds_left / 60);
    const uikit::MessageBoxResult answer =
        Ask({this, QString::fromStdU16String(kNoticeCaption), Q(FillMinutes(prompt, minutes)),
             uikit::MessageBoxButtons::kOkCancel});
    if (answer != uikit::MessageBoxResult::kOk)
      return;
  }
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
  Ask({this, QString::fromStdU16String(kNoticeCaption), Q(message), uikit::MessageBoxButtons::kOk});
  if (IsUnattended())
    GiveUp((code == 3 ? "the update failed: " : "the download failed: ") + message);
}

void CMainDlg::OfferDownloadRetry() {
  ShowFailedState();
  // A question on the console begins a line of its own.
  progress_printer_.Finish();
  const int answer = ShowDownloadFailedDialog(static_cast<QWidget*>(this), std::u16string());
  g_new_download_method = !HasCdnFlag();
  UpdateTrayDownloadMethodItem();
  if (answer == 1) {
    task_mgr_->Stop();
    StartDownload();
  } else if (IsUnattended()) {
    GiveUp("the download failed: " + last_progress_text_);
  }
}

void CMainDlg::ShowFailedState() {
  LOG(WARNING) << "the download failed: " << last_progress_text_;
  // The figures of the failed run would read as if it went on.
  last_progress_ = FullPackageProgress();
  for (const char* figure :
       {"start_dfb_left_time", "start_dfb_progress", "start_dfb_speed", "start_dfb_version"})
    SetControlText(figure, std::string());
  // The panel lies over the start button, which offers the retry.
  ShowFullPackagePanel(false);
  SetControlText("prog_text", ShortFailureLine(last_progress_text_));
}

uikit::MessageBoxResult CMainDlg::Ask(const uikit::MessageBoxRequest& request) {
  progress_printer_.Finish();
  return uikit::ShowMessageBox(request);
}

bool CMainDlg::IsUnattended() const {
  return IsQuiet() && isHidden() && !TrayUsable();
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
  UpdateTrayDownloadMethodItem();
}

bool CMainDlg::IsNewDownloadMethod() {
  return g_new_download_method;
}

void CMainDlg::RefreshNetInfo() {
  RefreshDeviceInfo();
  net_info_ = base::UTF16ToUTF8(GetDeviceInfo());
  UpdateNetInfoTexts();
}

void CMainDlg::UpdateNetInfoTexts() {
  if (net_info_.empty()) {
    SetControlShown("text_net_info", false);
    return;
  }
  SetControlText("text_net_info", net_info_);
  SetControlText("text_net_info_tip", net_info_);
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
    ToggleFullPackagePanelDetails();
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
    g_new_download_method = !HasCdnFlag();
    UpdateTrayDownloadMethodItem();
  }
  auto link = links_.find(name);
  if (link != links_.end())
    OpenUrlInBrowser(link->second);
}

void CMainDlg::OnQrCodeHover(uikit::Window* sender) {
  const bool weibo = sender->name() == u"btn_weibo";
  SetControlShown("img_weibo_tip", weibo);
  SetControlShown("img_weixin_tip", !weibo);
}

void CMainDlg::SetControlText(const char* name, const std::string& text) {
  if (uikit::Window* w = FindChildByName2<uikit::Window>(QString::fromLatin1(name)))
    w->SetText(Q(text));
}

void CMainDlg::SetControlShown(const char* name, bool shown) {
  if (uikit::Window* w = FindChildByName2<uikit::Window>(QString::fromLatin1(name)))
    w->SetShown(shown);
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
  if (tray_)
    tray_watch_.start();
}

void CMainDlg::ToggleMainWindow() {
  if (isHidden())
    ShowMainWindow();
  else
    HideToTray();
}

void CMainDlg::OnCloseRequested() {
  if (TrayUsable()) {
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
  if (!minimized || !TrayUsable())
    return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (IsMinimized() && TrayUsable() && !is_destroyed())
          HideToTray();
      },
      Qt::QueuedConnection);
}

void CMainDlg::showEvent(QShowEvent* event) {
  uikit::HostWindow::showEvent(event);
  UpdateTrayShowItem();
}

void CMainDlg::hideEvent(QHideEvent* event) {
  uikit::HostWindow::hideEvent(event);
  UpdateTrayShowItem();
}

// Tray ----------------------------------------------------------------------

void CMainDlg::AddTrayIcon() {
  if (tray_)
    return;
  tray_ = uikit::TrayIcon::Create(this);
  tray_icon_added_ = tray_->Add(uikit::Application::Get()->LoadIcon(QStringLiteral("ICON_LOGO")),
                                U(kTrayTip).left(kLongestTrayTip));
  tray_->SetMenu({
      {kTrayShowHide, U(isHidden() ? kTrayShowWindow : kTrayHideWindow)},
      {},
      {kTraySpeedLimit, U(kSpeedLimitItem).arg(speed_limit_mb_), true, speed_limit_enabled_},
      {kTrayNewDownloadMethod, U(kNewDownloadMethodItem), true, g_new_download_method},
      {kTraySetSpeedLimit, U(kSetSpeedLimitItem)},
      {},
      {kTrayQuit, U(kQuitItem)},
  });
}

bool CMainDlg::TrayUsable() const {
  return tray_ && tray_->IsInTray();
}

void CMainDlg::UpdateTrayShowItem() {
  if (tray_)
    tray_->SetMenuItemText(kTrayShowHide, U(isHidden() ? kTrayShowWindow : kTrayHideWindow));
}

void CMainDlg::UpdateTraySpeedLimitItem() {
  if (!tray_)
    return;
  tray_->SetMenuItemText(kTraySpeedLimit, U(kSpeedLimitItem).arg(speed_limit_mb_));
  tray_->SetMenuItemChecked(kTraySpeedLimit, speed_limit_enabled_);
}

void CMainDlg::UpdateTrayDownloadMethodItem() {
  if (tray_)
    tray_->SetMenuItemChecked(kTrayNewDownloadMethod, g_new_download_method);
}

void CMainDlg::OnTrayActivated(uikit::TrayIcon::Activation how) {
  using Activation = uikit::TrayIcon::Activation;
  // A dialog waits for the player: the icon brings it forward, with the
  // window it belongs to, and never hides them.
  if (how != Activation::kContextMenu && !uikit::HostDialog::RunningModalDialogs().empty()) {
    BringForward();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (how == Activation::kClick) {
    // Hosts that never report a double click: the single click toggles.
    last_click_toggle_ = now;
    ToggleMainWindow();
  } else if (how == Activation::kDoubleClick) {
    const auto same_gesture = std::chrono::milliseconds(QApplication::doubleClickInterval());
    if (now - last_click_toggle_ > same_gesture)
      ToggleMainWindow();
  }
  // The menu (right button) is shown by the tray icon itself.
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
  speed_limit_enabled_ = !speed_limit_enabled_;
  UpdateTraySpeedLimitItem();
  task_mgr_->SetSpeedLimit(speed_limit_enabled_ ? speed_limit_mb_ : 0);
  const QString text =
      speed_limit_enabled_ ? U(kBalloonEnabled).arg(speed_limit_mb_) : U(kBalloonDisabled);
  if (tray_)
    tray_->ShowBalloon(U(kBalloonTitle), text.left(kLongestBalloonText));
}

void CMainDlg::AskSpeedLimitValue() {
  const std::optional<int> value = CSpeedLimitDlg::Run(this, speed_limit_mb_);
  // The dialog may have outlived the window (quit from the tray meanwhile).
  if (!value || is_destroyed())
    return;
  speed_limit_mb_ = *value;
  UpdateTraySpeedLimitItem();
  task_mgr_->SetSpeedLimit(speed_limit_enabled_ ? speed_limit_mb_ : 0);
}

void CMainDlg::OnActivationChanged(bool active) {
  window_active_ = active;
}

void CMainDlg::OnDestroy() {
  UnregisterTimelineHandler(this);
  tray_watch_.stop();
  tray_.reset();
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
