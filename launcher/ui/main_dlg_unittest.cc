// The main window as the player and the download tasks drive it, on the
// offscreen platform: what the start button offers and says in each install
// state, the progress bar and the download panel, the cancel question, the
// links and the QR codes, the tray menu (with a recording tray icon), and
// closing and minimising with and without a tray.

#include "launcher/ui/main_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QStyleHints>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "base/command_line.h"
#include "base/message_loop.h"
#include "install/install_state.h"
#include "launcher/ferrow_download_task_qv_kaldor.h"
#include "launcher/launcher_process.h"
#include "launcher/task_mgr.h"
#include "launcher/ui/speed_limit_dlg.h"
#include "launcher/ui/ui_test_input.h"
#include "platform/paths.h"
#include "system/desktop_shortcut.h"
#include "system/misc_utils.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"
#include "uikit/button.h"
#include "uikit/edit.h"
#include "uikit/host_dialog.h"
#include "uikit/message_box.h"
#include "uikit/progress_bar.h"
#include "uikit/skin.h"
#include "uikit/tray_icon.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives UTF-8 bytes, so Chinese texts compare directly with the plain string literals of the tests
// and print readably when a check fails.
std::string Str(const QString& s) {
  return s.toStdString();
}

// A tray icon that records what the window asks of it. `in_tray` says
// whether the desktop has a tray host.
class RecordingTray : public uikit::TrayIcon {
 public:
  RecordingTray(Delegate* delegate, bool in_tray) : delegate_(delegate), in_tray_(in_tray) {}

  // The tray host's presence is also the result of adding the icon. With no host the window gets
  // false here, and its tray_icon_added() is expected to be false.
  bool Add(const QIcon& icon, const QString& tip) override {
    tip_ = tip;
    has_icon_ = !icon.isNull();
    return in_tray_;
  }
  bool IsInTray() const override { return in_tray_; }
  // Title and text are joined with a bar, so a balloon compares as one string, for example
  // "下载限速|已禁用下载限速".
  void ShowBalloon(const QString& title, const QString& text) override {
    balloons_.push_back(Str(title) + "|" + Str(text));
  }

  Delegate* delegate() const { return delegate_; }
  void set_in_tray(bool in_tray) { in_tray_ = in_tray; }
  const QString& tip() const { return tip_; }
  bool has_icon() const { return has_icon_; }
  // Returned by mutable reference so that a test can empty the list between two commands and see
  // just the balloons of the second.
  std::vector<std::string>& balloons() { return balloons_; }
  // An id the menu lacks gives "(none)" rather than a null dereference, so a missing item shows up
  // as a readable text mismatch.
  std::string Text(int id) const {
    const uikit::TrayMenuItem* item = FindMenuItem(id);
    return item ? Str(item->text) : "(none)";
  }
  // A missing item reads as unchecked. A false result therefore does not prove the item is there;
  // the text checks beside it do.
  bool Checked(int id) const {
    const uikit::TrayMenuItem* item = FindMenuItem(id);
    return item && item->checked;
  }

 private:
  Delegate* const delegate_;
  bool in_tray_;
  QString tip_;
  bool has_icon_ = false;
  std::vector<std::string> balloons_;
};

class MainDlgTest : public ::testing::Test {
 protected:
  // What MakeGame puts on disk: nothing, a finished package at version 1.0.0, or the same package
  // with a served patch list that offers 1.0.1.
  enum class Game { kNone, kReady, kReadyWithUpdate };

  // Builds a private world before a window exists: the home and config directories point into the
  // temporary directory, the launcher directory is empty, and state kept from an earlier test is
  // reset. Tests add switches, game files or a tray host after this and before OpenWindow, because
  // the window looks at them while it is being set up.
  void SetUp() override {
    launcher_dir_ = temp_.path() / "launcher";
    fs::create_directories(launcher_dir_);
    fs::create_directories(temp_.path() / "home" / "Desktop");
    setenv("HOME", (temp_.path() / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (temp_.path() / "config").c_str(), 1);
    SetLauncherDirForTesting(launcher_dir_);
    ResetInstallStateForTesting();
    ResetMiscUtilsForTesting();
    qv_test::SetProcessSwitches({});
    ui_loop_ = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
    // The window hands over the path it wants to start. The tests read started_ to see whether the
    // game was launched and from which directory.
    CMainDlg::SetGameStartHandlerForTesting(
        [this](const fs::path& starter) { started_.push_back(starter); });
    // The factory reads tray_host_ when the window asks for its icon, so a test must set the flag
    // before OpenWindow. Ownership passes to the window; tray_ is a plain pointer that is good as
    // long as that icon lives.
    uikit::TrayIcon::SetFactoryForTesting([this](uikit::TrayIcon::Delegate* delegate) {
      auto tray = std::make_unique<RecordingTray>(delegate, tray_host_);
      tray_ = tray.get();
      return tray;
    });
  }

  // The order matters: the window goes first, then the worker process object, then the loop runs
  // what they left queued, and the loop itself goes last. The hooks that captured this fixture are
  // removed so that a later test cannot call into a destroyed object.
  void TearDown() override {
    window_.reset();
    launcher_process_.reset();
    ui_loop_->RunUntilIdle();
    ui_loop_.reset();
    CMainDlg::SetGameStartHandlerForTesting(nullptr);
    uikit::TrayIcon::SetFactoryForTesting(nullptr);
    uikit::SetMessageBoxHookForTesting(nullptr);
    // Set just by UseSilentWorker; empty means the working directory was not changed. It is
    // restored here, before the temporary directory that holds the launcher directory is removed.
    if (!old_cwd_.empty())
      fs::current_path(old_cwd_);
    SetUrlOpenerForTesting({});
    ResetInstallStateForTesting();
    base::CommandLine::Reset();
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
  }

  // Must run before OpenWindow, and after the install state has been reset, since the files go
  // where GetGameDir points at that moment.
  void MakeGame(Game game) {
    if (game == Game::kNone)
      return;
    const fs::path dir = GetGameDir();
    qv_test::WriteTestFile(dir / "launch.exe", "#!/bin/sh\n");
    // Nothing in the test serves this address, so a plain ready game has no patch list to fetch.
    std::string update_url = "http://127.0.0.1:1/none.txt";
    if (game == Game::kReadyWithUpdate) {
      // The listed version 1.0.1 is above the Version=1.0.0 written to update.ini below, which
      // makes an update pending.
      qv_test::WriteTestFile(temp_.path() / "site" / "patch_list.txt",
                             "1.0.1 0123456789abcdef0123456789abcdef\n");
      // Held by the fixture rather than locally, because the window fetches the list after this
      // function has returned.
      patch_server_ = std::make_unique<qv_test::LocalHttpServer>(temp_.path() / "site");
      ASSERT_TRUE(patch_server_->Start());
      update_url = patch_server_->Url("/patch_list.txt");
    }
    qv_test::WriteTestFile(dir / "update.ini",
                           "[Setting]\r\nVersion=1.0.0\r\nUpdateURL=" + update_url + "\r\n");
    // The files alone do not make the package count as complete; the mark is set once they are all
    // in place.
    MarkFullPackageFinished();
  }

  // A window built and initialised as the launcher does it; owned here.
  CMainDlg* OpenWindow() {
    window_ = std::make_unique<CMainDlg>();
    // The fixture's unique_ptr is the owner, so the window must not delete itself on closing. This
    // is also what lets tests ask is_destroyed() and task_mgr() after the window has ended.
    window_->SetAutoDelete(false);
    EXPECT_TRUE(window_->Create());
    window_->InitDialog();
    return window_.get();
  }

  // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. The name
  // goes into the message, so a renamed control is easy to find.
  uikit::Window* Control(const char* name) {
    uikit::Window* w = window_->FindChildByName(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
  }

  void RunFor(std::chrono::milliseconds time) { qv_test::RunLoopFor(ui_loop_.get(), time); }

  static void Click(QWidget* control) { launcher_ui_test::Click(control); }

  // Sends the enter event straight to the control, so its handler has run when this returns. No
  // leave event is sent to the control hovered before.
  static void Hover(uikit::Window* control) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(control, &enter);
  }

  fs::path DesktopEntry() const {
    return temp_.path() / "home" / "Desktop" / kDesktopShortcutFileName;
  }

  // Message boxes answer `answer_` (changeable meanwhile) and are kept in
  // `asked_`.
  void RecordMessageBoxes() {
    // The hook answers in place of a box, so the code that asks gets its result at once and the
    // test needs no second event loop. The request is copied, so its caption, text and buttons can
    // be checked afterwards.
    uikit::SetMessageBoxHookForTesting([this](const uikit::MessageBoxRequest& request) {
      asked_.push_back(request);
      return answer_;
    });
  }

  // A worker that starts and never speaks: a download runs until stopped.
  void UseSilentWorker() {
    // With exec the sleep takes the place of the shell, so stopping the worker's process ends the
    // sleep itself and leaves no child behind. Thirty seconds outlast the waits in the tests that
    // use it.
    qv_test::WriteTestFile(launcher_dir_ / "QVFerrow", "#!/bin/sh\nexec sleep 30\n");
    fs::permissions(launcher_dir_ / "QVFerrow", fs::perms::owner_all);
    // Remembered before the change, because TearDown has to go back. The process object is created
    // after the change, with the launcher directory as the working directory.
    old_cwd_ = fs::current_path();
    fs::current_path(launcher_dir_);
    launcher_process_ = std::make_unique<LauncherProcess>();
  }

  // False also when the window has no task manager, as after its destruction, so it can be asked
  // at any time while window_ is set.
  bool DownloadRuns() const {
    const FerrowDownloadTaskBase* task =
        window_->task_mgr() ? window_->task_mgr()->current_task() : nullptr;
    return task && task->running();
  }

  // The limit the running full-package task was given last.
  int TaskSpeedLimit() const {
    // The cast gives null both for no task and for a task of another kind, and both give -1. That
    // keeps them apart from 0, which stands for a running task without a limit.
    auto* task = dynamic_cast<FerrowDownloadTaskQvKaldor*>(window_->task_mgr()->current_task());
    return task ? task->speed_limit() : -1;
  }

  // Answers the speed-limit dialog the next command opens: types `typed`
  // into its field and presses `button`.
  static void AnswerSpeedLimitDialog(const QString& typed, const char* button) {
    // Has to be called before the command: the command does not return until the dialog closes,
    // and this zero timer fires inside the dialog's own event loop. The arguments are captured by
    // value because this function has returned by then; `button` must point to storage that still
    // exists, such as a literal.
    QTimer::singleShot(0, [typed, button] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<CSpeedLimitDlg*>(w);
        if (!dialog || !dialog->isVisible())
          continue;
        // Typing comes before the press, since the press ends the dialog and its field is read for
        // the result.
        dialog->edit()->SetEditText(typed);
        Click(dialog->FindChildByName(QString::fromLatin1(button)));
        return;
      }
      // Reached when no visible dialog was found. Without it, a command that opened nothing would
      // go unnoticed here.
      ADD_FAILURE() << "no speed-limit dialog open";
    });
  }

  // Declared first and so destroyed last: the members below may still use files in this directory
  // while they are torn down.
  qv_test::ScopedTempDir temp_;
  qv_test::ScopedTestTelemetry telemetry_;
  fs::path launcher_dir_;
  std::unique_ptr<base::MessageLoop> ui_loop_;
  std::unique_ptr<LauncherProcess> launcher_process_;
  std::unique_ptr<qv_test::LocalHttpServer> patch_server_;
  std::unique_ptr<CMainDlg> window_;
  std::vector<fs::path> started_;
  // Read at the moment the window creates its icon; changing it later has no effect on that icon,
  // for which set_in_tray is the way.
  bool tray_host_ = false;
  RecordingTray* tray_ = nullptr;  // Owned by the window.
  std::vector<uikit::MessageBoxRequest> asked_;
  // The default declines, so a test that records boxes without setting an answer checks what
  // happens when the player says no.
  uikit::MessageBoxResult answer_ = uikit::MessageBoxResult::kCancel;
  fs::path old_cwd_;
};

// Runs one window per case and looks at three results: the button's face and words or the started
// game, the desktop entry, and what a later SetStartButton does. A pending update counts just when
// --open_patch_module asks for it; without the switch the same files start the game.
TEST_F(MainDlgTest, StartButtonFollowsTheInstallState) {
  // Whose path the desktop entry is expected to hold: none written, the launcher's own executable,
  // or the game's launch.exe.
  enum class Shortcut { kNone, kLauncher, kGame };
  struct Case {
    const char* what;
    std::vector<std::string> switches;
    Game game;
    const char* skin;  // null: the game starts instead
    const char* text;
    Shortcut shortcut;
  } cases[] = {
      {"nothing installed",
       {},
       Game::kNone,
       "skin_btn_start_install",
       "下载完整包",
       Shortcut::kLauncher},
      {"nothing installed, repair",
       {"--is_repair_fullbag"},
       Game::kNone,
       "skin_btn_start_repair",
       "修复客户端",
       Shortcut::kLauncher},
      {"installed and current", {}, Game::kReady, nullptr, nullptr, Shortcut::kGame},
      {"installed, repair asked",
       {"--is_repair_fullbag"},
       Game::kReady,
       "skin_btn_start_repair",
       "修复客户端",
       Shortcut::kLauncher},
      {"update pending",
       {"--open_patch_module"},
       Game::kReadyWithUpdate,
       "skin_btn_start_install",
       "更新",
       Shortcut::kNone},
      {"update pending, not looked for",
       {},
       Game::kReadyWithUpdate,
       nullptr,
       nullptr,
       Shortcut::kGame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case begins with fresh install state, no launcher directory, no desktop entry and no
    // recorded start, so a result cannot come from the case before.
    ResetInstallStateForTesting();
    fs::remove_all(launcher_dir_);
    fs::remove(DesktopEntry());
    started_.clear();
    qv_test::SetProcessSwitches(c.switches);
    MakeGame(c.game);

    OpenWindow();
    auto* start = static_cast<uikit::Button*>(Control("btn_start"));
    if (c.skin) {
      EXPECT_TRUE(started_.empty());
      EXPECT_EQ(c.skin, Str(start->skin_name()));
      EXPECT_EQ(c.text, Str(start->text()));
      EXPECT_TRUE(start->isEnabled());
    } else {
      // Fatal, because the next line reads the first element. Exactly one start is expected, so a
      // second launch in the same setup would fail as well.
      ASSERT_EQ(1u, started_.size());
      EXPECT_EQ(GetGameDir() / "launch.exe", started_[0]);
    }
    // A missing entry is expected to read as an empty string, which is what the case without a
    // shortcut compares with.
    const std::string entry = qv_test::ReadTestFile(DesktopEntry());
    if (c.shortcut == Shortcut::kNone) {
      EXPECT_EQ("", entry);
    } else {
      // The launcher's target is the running executable, which here is the test program.
      const std::string target = c.shortcut == Shortcut::kGame
                                     ? (GetGameDir() / "launch.exe").string()
                                     : platform::GetExecutablePath().string();
      EXPECT_NE(std::string::npos, entry.find(target)) << entry;
    }

    // A running task sets its own face and words; repair keeps the repair
    // face.
    window_->SetStartButton("下载失败", false, "skin_btn_start_download");
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ("下载失败", Str(start->text()));
    // Both repair cases carry exactly this one switch, so they keep the repair face although
    // another skin was passed in. The other cases take the skin they are given; the words and the
    // disabled state apply in all of them.
    EXPECT_EQ(c.switches == std::vector<std::string>{"--is_repair_fullbag"}
                  ? "skin_btn_start_repair"
                  : "skin_btn_start_download",
              Str(start->skin_name()));
    // The window goes before the patch server it may have been talking to, and both are gone
    // before the next case makes new ones.
    window_->DestroyWindow();
    window_.reset();
    patch_server_.reset();
  }
}

TEST_F(MainDlgTest, InstallPathCountsFromTheStartActionOn) {
  MakeGame(Game::kReady);  // in the default directory
  // The engine takes only absolute roots: a relative path names a folder of
  // the launcher directory, wherever the player started the launcher from.
  const struct {
    std::string value;
    fs::path game_dir;
  } cases[] = {
      {(temp_.path() / "elsewhere").string(), temp_.path() / "elsewhere"},
      {"games", launcher_dir_ / "games"},
      {"../games", launcher_dir_ / "../games"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    started_.clear();
    // Drops the game directory chosen by the previous case, so the first evaluation looks in the
    // default directory again.
    ResetInstallStateForTesting();
    qv_test::SetProcessSwitches({"--install_path=" + c.value});
    OpenWindow();
    // The first evaluation saw the default directory, ready: the game started.
    ASSERT_EQ(1u, started_.size());
    EXPECT_EQ(launcher_dir_ / "qv_tech" / "launch.exe", started_[0]);
    // Path equality compares the elements as written and does not resolve dots. For "../games" the
    // expected value therefore keeps them: the launcher directory followed by ../games.
    EXPECT_EQ(c.game_dir, GetGameDir());
    EXPECT_TRUE(GetGameDir().is_absolute());
    window_->DestroyWindow();
    window_.reset();
  }
}

TEST_F(MainDlgTest, ProgressBarAndTaskbar) {
  OpenWindow();
  auto* bar = static_cast<uikit::ProgressBar*>(Control("prog_bar"));
  // Progress is scaled into the range: 0.5 of the span from 0 to 0.5 is 0.25 of the whole, hence
  // 25 on the bar.
  window_->SetProgressRange(0, 0.5f);
  window_->SetProgress(0.5f, false, 0);
  EXPECT_EQ(25, bar->value());
  EXPECT_TRUE(window_->has_taskbar_progress());

  window_->SetProgressRange(0, 1);
  window_->SetProgress(1.0f, false, 0);
  EXPECT_EQ(100, bar->value());
  EXPECT_FALSE(window_->has_taskbar_progress()) << "a full bar shows no taskbar progress";

  // The second argument asks for an animated update. With the bar at 100 an animated 0.3 would go
  // backwards and is dropped, while the same value without animation sets the bar to 30.
  window_->SetProgress(0.3f, true, 0);
  EXPECT_EQ(100, bar->value()) << "animated updates only move forward";
  window_->SetProgress(0.3f, false, 0);
  EXPECT_EQ(30, bar->value());
  // Zero splits the two values: the bar keeps its 30, while the progress object reports 0 as
  // shown.
  window_->SetProgress(0, false, 0);
  EXPECT_EQ(30, bar->value()) << "zero leaves the bar as it is";
  EXPECT_FLOAT_EQ(0, window_->progress().shown());

  window_->SetProgressText("正在下载文件 30%");
  EXPECT_EQ("正在下载文件 30%", Str(Control("prog_text")->text()));
}

TEST_F(MainDlgTest, DownloadPanelFiguresAndToggles) {
  OpenWindow();
  FullPackageProgress progress;
  // 3 << 29 bytes is one and a half times 2^30 and 3 << 30 is three times 2^30, so the panel reads
  // 1.50G/3.00G.
  progress.bytes_done = int64_t{3} << 29;
  progress.bytes_total = int64_t{3} << 30;
  // A negative speed is shown as 0MB/s.
  progress.speed = -3;
  // Whole minutes are shown: 61 / 60 gives 1, and the odd second is dropped.
  progress.seconds_left = 61;
  progress.version = "1.0.0";
  window_->ShowFullPackageProgress(progress);
  EXPECT_EQ("", Str(Control("start_dfb_progress")->text())) << "a hidden panel is not filled";

  window_->ShowFullPackagePanel(true);
  EXPECT_TRUE(Control("tip_download_full_bag_info")->IsShown());
  EXPECT_TRUE(Control("tip_download_full_bag_btns")->IsShown());
  window_->ShowFullPackageProgress(progress);
  EXPECT_EQ("1分钟", Str(Control("start_dfb_left_time")->text()));
  EXPECT_EQ("1.50G/3.00G", Str(Control("start_dfb_progress")->text()));
  EXPECT_EQ("0MB/s", Str(Control("start_dfb_speed")->text()));
  EXPECT_EQ("1.0.0", Str(Control("start_dfb_version")->text()));

  // The detail button folds the figures away and keeps the buttons.
  Click(Control("btn_download_tip"));
  // panel_shown() follows the figures, not the buttons: it is false here although the button row
  // is still visible.
  EXPECT_FALSE(window_->panel_shown());
  EXPECT_FALSE(Control("tip_download_full_bag_info")->IsShown());
  EXPECT_TRUE(Control("tip_download_full_bag_btns")->IsShown());
  Click(Control("btn_download_tip"));
  EXPECT_TRUE(Control("tip_download_full_bag_info")->IsShown());

  window_->ShowFullPackagePanel(false);
  EXPECT_FALSE(Control("tip_download_full_bag_btns")->IsShown());
}

// A failed download answered "取消": the panel with the failed run's
// figures goes, the start button under it offers the retry, and the line
// says in a few words what failed (the worker's English cause is for the
// log).
TEST_F(MainDlgTest, AFailedDownloadClearsThePanelAndLeavesTheStartButtonToRetry) {
  UseSilentWorker();
  OpenWindow();
  RecordMessageBoxes();
  // Nothing is installed in this test, so the button starts the full-package download, and the
  // silent worker keeps it running.
  Click(Control("btn_start"));
  ASSERT_TRUE(DownloadRuns());
  FullPackageProgress progress;
  progress.bytes_total = int64_t{3} << 30;
  progress.seconds_left = 180;
  window_->ShowFullPackageProgress(progress);
  // Shows that the panel held a figure before the failure; otherwise the empty texts checked below
  // would prove nothing.
  ASSERT_EQ("3分钟", Str(Control("start_dfb_left_time")->text()));

  // Reports the failure directly on the task, as the worker stays silent. The question is asked
  // within this call, and the recorded answer is the default cancel, so the panel is already
  // cleared when it returns.
  window_->task_mgr()->current_task()->OnFerrowDownloadFinishInfo(
      1,
      u"data/x.pak: cannot connect to the server: Failed to connect to 127.0.0.1 port 1 "
      u"after 0 ms: Couldn't connect to server");
  ASSERT_EQ(1u, asked_.size()) << "the download-failed question";
  EXPECT_FALSE(Control("tip_download_full_bag_info")->IsShown());
  EXPECT_FALSE(Control("tip_download_full_bag_btns")->IsShown());
  for (const char* figure :
       {"start_dfb_left_time", "start_dfb_progress", "start_dfb_speed", "start_dfb_version"})
    EXPECT_EQ("", Str(Control(figure)->text())) << figure;
  uikit::Window* line = Control("prog_text");
  EXPECT_EQ("下载失败：无法连接服务器，请重试", Str(line->text()));
  // Measured in the control's own font: the message has to fit the line's width.
  EXPECT_LE(QFontMetrics(line->CurrentFont()).horizontalAdvance(line->text()), line->width());
  uikit::Window* start = Control("btn_start");
  EXPECT_TRUE(start->IsShown());
  EXPECT_TRUE(start->isEnabled());

  Click(start);
  EXPECT_TRUE(DownloadRuns()) << "the start button retries";
  EXPECT_TRUE(window_->panel_shown());
  // The retry shows the panel again but without the old "3分钟"; the figures stay empty until the
  // new run reports some.
  EXPECT_EQ("", Str(Control("start_dfb_left_time")->text()));
}

TEST_F(MainDlgTest, RepairModeRelabelsThePanel) {
  // Set before the window opens, because the labels and the panel's skin are expected to be in
  // place as soon as it is set up.
  qv_test::SetProcessSwitches({"--is_repair_fullbag"});
  OpenWindow();
  EXPECT_EQ("修复版本：", Str(Control("s_start_dfb_version")->text()));
  EXPECT_EQ("当前修复速度：", Str(Control("s_start_dfb_speed")->text()));
  EXPECT_EQ("skin_task_repair_tip", Str(Control("tip_download_full_bag_info")->skin_name()));
}

TEST_F(MainDlgTest, CancelAsksWithTheMinutesLeftAndStopsOnlyOnOk) {
  UseSilentWorker();
  OpenWindow();
  RecordMessageBoxes();

  Click(Control("btn_start"));
  ASSERT_TRUE(window_->task_mgr()->current_task());
  EXPECT_TRUE(window_->IsTimelineRunning());
  EXPECT_TRUE(window_->panel_shown());
  FullPackageProgress progress;
  // 659 / 60 is 10.98, and the question says 10: the minutes are cut, not rounded.
  progress.seconds_left = 659;
  window_->ShowFullPackageProgress(progress);
  RunFor(100ms);

  Click(Control("btn_cancel_download_full_bag"));
  ASSERT_EQ(1u, asked_.size());
  EXPECT_EQ("提示", Str(asked_[0].caption));
  EXPECT_EQ("预计还有10分钟下载完成，确定要取消下载吗？", Str(asked_[0].text));
  EXPECT_EQ(uikit::MessageBoxButtons::kOkCancel, asked_[0].buttons);
  EXPECT_TRUE(window_->IsTimelineRunning()) << "declined: the download goes on";
  EXPECT_TRUE(window_->panel_shown());

  answer_ = uikit::MessageBoxResult::kOk;
  // The same question without the button. This time the answer is OK, so the timeline stops and
  // the panel goes.
  window_->AskCancelDownload();
  EXPECT_EQ(2u, asked_.size());
  EXPECT_FALSE(window_->IsTimelineRunning());
  EXPECT_FALSE(window_->panel_shown());
}

TEST_F(MainDlgTest, UnattendedRunGivesUpWhenTheDownloadShowsNoProgress) {
  UseSilentWorker();
  // Set before the window opens, since the quiet run starts its download while being set up.
  CMainDlg::SetStallLimitForTesting(300ms);
  qv_test::SetProcessSwitches({"--quiet"});

  OpenWindow();  // quiet: the download starts at once, the window stays hidden
  ASSERT_TRUE(window_->task_mgr()->current_task());
  RunFor(100ms);
  window_->SetProgressText("正在校验本地文件，请稍等");  // a sign of life
  // With the 100 ms before it this reaches the 300 ms limit counted from the start, but is just
  // 200 ms after the text. The window still being there shows that new text restarts the count.
  RunFor(200ms);
  EXPECT_FALSE(window_->is_destroyed());
  // Waits in short steps for up to two seconds, and stops as soon as the window has given up.
  for (int i = 0; i < 20 && !window_->is_destroyed(); ++i)
    RunFor(100ms);
  EXPECT_TRUE(window_->is_destroyed());
  EXPECT_EQ(1, CMainDlg::exit_code());
  // The limit is static and would otherwise stay at 300 ms for the tests that run after this one.
  CMainDlg::SetStallLimitForTesting(std::chrono::minutes(3));
}

TEST_F(MainDlgTest, CancelWithoutATaskStopsWithoutAsking) {
  OpenWindow();
  RecordMessageBoxes();
  // Shown by hand, since there is no task to show it. That makes the later check mean something:
  // cancelling still hides the panel.
  window_->ShowFullPackagePanel(true);
  window_->AskCancelDownload();
  EXPECT_TRUE(asked_.empty());
  EXPECT_FALSE(window_->panel_shown());
}

TEST_F(MainDlgTest, RepairAsksFirstAndADeclineStartsNothing) {
  qv_test::SetProcessSwitches({"--is_repair_fullbag"});
  OpenWindow();
  // Closing the box without choosing counts as a decline, just like Cancel.
  answer_ = uikit::MessageBoxResult::kClosed;
  RecordMessageBoxes();
  Click(Control("btn_start"));
  ASSERT_EQ(1u, asked_.size());
  EXPECT_EQ("客户端修复工具", Str(asked_[0].caption));
  // A position of 0 means the text begins with this sentence; what follows it is left open.
  EXPECT_EQ(0u, Str(asked_[0].text).find("即将进行客户端修复工作"));
  EXPECT_EQ(nullptr, window_->task_mgr()->current_task());
  EXPECT_FALSE(window_->IsTimelineRunning());
}

TEST_F(MainDlgTest, LinksOpenTheirPagesAndQrCodesFollowTheHover) {
  const fs::path opened = temp_.path() / "opened.txt";
  const fs::path opener = temp_.path() / "opener";
  qv_test::WriteTestFile(opener, "#!/bin/sh\necho \"$@\" >> '" + opened.string() + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  SetUrlOpenerForTesting(opener);
  OpenWindow();

  Click(Control("btn_forum"));
  // The opener runs as a separate process, so its output is polled for up to two seconds (200
  // times 10 ms).
  for (int i = 0; i < 200 && qv_test::ReadTestFile(opened).empty(); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(platform::GetDeployment().forum_site + "/\n", qv_test::ReadTestFile(opened));

  Hover(Control("btn_weixin"));
  EXPECT_FALSE(Control("img_weibo_tip")->IsShown());
  EXPECT_TRUE(Control("img_weixin_tip")->IsShown());
  // Entering the second button alone has to swap the pictures, as the first one gets no leave
  // event.
  Hover(Control("btn_weibo"));
  EXPECT_TRUE(Control("img_weibo_tip")->IsShown());
  EXPECT_FALSE(Control("img_weixin_tip")->IsShown());
}

// The window as a player sees it in the middle of a download: the bar
// filled to its value, the panel with its figures. QV_SCREENSHOT_DIR keeps
// the picture for a look.
TEST_F(MainDlgTest, ScreenshotMidDownload) {
  OpenWindow();
  window_->show();
  window_->SetProgressRange(0, 1);
  window_->SetProgress(0.42f, false, 0);
  window_->SetProgressText("正在下载文件 42%（8MB/s） 预计剩余时间：3分钟");
  const uikit::Window* panel = Control("tip_download_full_bag_info");
  const QRect panel_area(panel->mapTo(window_.get(), QPoint(0, 0)), panel->size());
  const QImage before = window_->grab(panel_area).toImage();
  window_->ShowFullPackagePanel(true);
  FullPackageProgress progress;
  // 27 << 26 is 1728 MiB out of 4096 MiB, about 42 percent, so the figures agree with the bar and
  // the text set above.
  progress.bytes_done = int64_t{27} << 26;
  progress.bytes_total = int64_t{4} << 30;
  progress.speed = 8;
  progress.seconds_left = 185;
  progress.version = "1.0.0";
  window_->ShowFullPackageProgress(progress);
  const QImage shot = window_->grab().toImage().convertToFormat(QImage::Format_ARGB32);
  if (const char* dir = getenv("QV_SCREENSHOT_DIR"))
    shot.save(QString::fromLocal8Bit(dir) + QStringLiteral("/main_window_downloading.png"));

  EXPECT_LT(qAlpha(shot.pixel(0, 0)), 40) << "the margin stays translucent";
  EXPECT_NE(before, shot.copy(panel_area)) << "the panel is drawn";
  // The bar: its filled part differs from its empty part.
  const uikit::Window* bar = Control("prog_bar");
  const QPoint bar_at = bar->mapTo(window_.get(), QPoint(0, bar->height() / 2));
  // The bar stands at 42 percent, so a point at 20 percent of its width lies in the filled part
  // and one at 80 percent in the empty part. Both are taken at mid-height, away from the border.
  const QRgb filled = shot.pixel(bar_at + QPoint(bar->width() * 20 / 100, 0));
  const QRgb empty = shot.pixel(bar_at + QPoint(bar->width() * 80 / 100, 0));
  EXPECT_NE(filled, empty);
}

// At scale 200 the start button is drawn from its large picture with the
// text it was given on top, in every state it shows while a download comes
// and goes. QV_SCREENSHOT_DIR keeps the window for a look.
TEST_F(MainDlgTest, ScreenshotAtScale200DrawsTheStartButtonsText) {
  OpenWindow();
  window_->SetScale(200);
  window_->show();
  auto* start = static_cast<uikit::Button*>(Control("btn_start"));
  ASSERT_EQ(QSize(400, 94), start->size());
  ASSERT_TRUE(start->skin());
  EXPECT_EQ(200, start->skin()->scale()) << "its own large picture, not a stretched one";
  const QRect area(start->mapTo(window_.get(), QPoint(0, 0)), start->size());
  auto grab = [&] { return window_->grab(area).toImage().convertToFormat(QImage::Format_ARGB32); };
  struct Case {
    const char* text;
    bool enabled;
    const char* skin;
  } cases[] = {
      {"下载完整包", true, "skin_btn_start_install"},
      {"下载完整包", false, "skin_btn_start_download"},
      {"下载失败", true, "skin_btn_start_install"},
      {"完成", false, "skin_btn_start_install"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The same face is first drawn without words. State and skin are equal in both pictures, so a
    // pixel that differs in the second one belongs to the text.
    window_->SetStartButton("", c.enabled, c.skin);
    const QImage bare = grab();
    window_->SetStartButton(c.text, c.enabled, c.skin);
    const QImage shot = grab();
    // The text: light strokes over the picture, in the middle of the button.
    int changed = 0, light = 0, outside = 0;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        if (shot.pixel(x, y) == bare.pixel(x, y))
          continue;
        ++changed;
        // Adds one for a pixel whose grey value is above 200. A count of light pixels tells
        // readable strokes from mere change, such as dark text on a dark picture.
        light += qGray(shot.pixel(x, y)) > 200;
        // Counts changes in the outer tenth on either side: in a picture 400 pixels wide, x below
        // 40 or above 360. Text that is off centre or too wide would land there.
        outside += x < shot.width() / 10 || x > shot.width() * 9 / 10;
      }
    }
    EXPECT_GT(changed, 400);
    EXPECT_GT(light, 150);
    EXPECT_EQ(0, outside) << "centred";
  }
  window_->SetStartButton("下载完整包", true, "skin_btn_start_install");
  if (const char* dir = getenv("QV_SCREENSHOT_DIR")) {
    window_->grab().toImage().save(QString::fromLocal8Bit(dir) +
                                   QStringLiteral("/main_window_200.png"));
  }
}

TEST_F(MainDlgTest, ClosingWithoutATrayEndsTheLauncher) {
  OpenWindow();
  EXPECT_FALSE(window_->tray_icon_added());
  // The count is static and shared by all windows, so the test compares with the value before
  // closing instead of a fixed number.
  const int open = CMainDlg::open_window_count();
  EXPECT_GE(open, 1);
  Click(Control("btn_close"));
  EXPECT_TRUE(window_->is_destroyed());
  EXPECT_EQ(open - 1, CMainDlg::open_window_count());
}

TEST_F(MainDlgTest, ClosingDuringADownloadWithoutATrayAsksFirst) {
  UseSilentWorker();
  OpenWindow();
  window_->show();
  RecordMessageBoxes();
  Click(Control("btn_start"));
  ASSERT_TRUE(DownloadRuns());

  Click(Control("btn_close"));
  ASSERT_EQ(1u, asked_.size());
  EXPECT_EQ("提示", Str(asked_[0].caption));
  // The silent worker has reported nothing, so the remaining time is still 0 and the question says
  // so.
  EXPECT_EQ("预计还有0分钟下载完成，确定要取消下载吗？", Str(asked_[0].text));
  EXPECT_FALSE(window_->is_destroyed()) << "Cancel: the launcher goes on";
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(DownloadRuns());
  EXPECT_TRUE(window_->IsTimelineRunning());

  // The window system's close (Alt+F4) asks the same.
  answer_ = uikit::MessageBoxResult::kOk;
  // Goes through Qt's close event instead of the close button. It has to reach the same question,
  // and the OK answer lets it end the window.
  window_->close();
  EXPECT_EQ(2u, asked_.size());
  EXPECT_TRUE(window_->is_destroyed());
}

TEST_F(MainDlgTest, MinimisedWithoutATrayTheDownloadWatchGoesOn) {
  UseSilentWorker();
  OpenWindow();
  window_->show();
  Click(Control("btn_start"));
  ASSERT_TRUE(DownloadRuns());
  // No tray host here, so minimising must leave the window minimised and not hide it. Hidden, it
  // would have no icon to bring it back, and the frame ticks that watch the download would be at
  // risk.
  window_->Minimize();
  ASSERT_TRUE(window_->IsMinimized());
  EXPECT_TRUE(window_->isVisible()) << "the taskbar brings it back";
  EXPECT_TRUE(window_->IsTimelineRunning()) << "the frame ticks drive the completion watch";
}

TEST_F(MainDlgTest, WithATrayClosingAndMinimisingHideTheWindow) {
  tray_host_ = true;
  OpenWindow();
  ASSERT_TRUE(tray_);
  EXPECT_TRUE(window_->tray_icon_added());
  EXPECT_EQ("Sunfold引擎安装器", Str(tray_->tip()));
  EXPECT_TRUE(tray_->has_icon());
  window_->show();
  EXPECT_EQ("隐藏主窗口(&S)", tray_->Text(CMainDlg::kTrayShowHide));

  Click(Control("btn_close"));
  EXPECT_FALSE(window_->is_destroyed());
  EXPECT_TRUE(window_->isHidden());
  EXPECT_EQ("显示主窗口(&S)", tray_->Text(CMainDlg::kTrayShowHide));

  window_->ShowMainWindow();
  EXPECT_TRUE(window_->isVisible());
  Click(Control("btn_min"));
  // Closing hides the window at once, but after minimising it is hidden later from the event loop,
  // so the loop has to run until that happens.
  EXPECT_TRUE(qv_test::RunLoopUntil(
      ui_loop_.get(), [&] { return window_->isHidden(); }, 5s));
  EXPECT_FALSE(window_->IsMinimized()) << "it comes back restored";

  // The tray host goes away: the hidden window comes back by itself.
  tray_->set_in_tray(false);
  EXPECT_TRUE(qv_test::RunLoopUntil(
      ui_loop_.get(), [&] { return window_->isVisible(); }, 5s));
}

TEST_F(MainDlgTest, TrayActivationTogglesTheWindowOncePerGesture) {
  tray_host_ = true;
  OpenWindow();
  window_->show();
  // A short interval keeps the test quick; the pause further down has to be longer than this.
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(100);
  using Activation = uikit::TrayIcon::Activation;
  uikit::TrayIcon::Delegate* tray = tray_->delegate();

  // A host that reports the click, then the double click of one gesture.
  tray->OnTrayActivated(Activation::kClick);
  EXPECT_TRUE(window_->isHidden());
  // Arrives well within the 100 ms after the click, so it is taken as part of the same gesture and
  // must not show the window again.
  tray->OnTrayActivated(Activation::kDoubleClick);
  EXPECT_TRUE(window_->isHidden()) << "the same gesture toggles once";
  // A host that reports a double click alone.
  std::this_thread::sleep_for(150ms);
  // After 150 ms, more than the 100 ms interval, this is a gesture of its own and toggles the
  // hidden window back.
  tray->OnTrayActivated(Activation::kDoubleClick);
  EXPECT_TRUE(window_->isVisible());
  // The right button only opens the menu.
  tray->OnTrayActivated(Activation::kContextMenu);
  EXPECT_TRUE(window_->isVisible());
  // A negative value drops the override, so later tests get the platform's own interval again.
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1);
}

TEST_F(MainDlgTest, TrayMenuAfterEachCommand) {
  tray_host_ = true;
  UseSilentWorker();
  OpenWindow();
  window_->show();
  Click(Control("btn_start"));
  ASSERT_TRUE(DownloadRuns());
  ASSERT_EQ(0, TaskSpeedLimit()) << "no limit at start";
  // The starting method is not assumed. The steps say whether it is flipped against this value, so
  // the test holds for either default.
  const bool method_at_start = window_->IsNewDownloadMethod();

  // The steps run in order on one window and build on each other: the value set in one row is what
  // the next rows show. The command is sent first, then the menu texts, the check marks, the
  // balloon, the task's limit and the download method are compared.
  struct Step {
    const char* what;
    int command;
    const char* typed;  // the speed-limit dialog's answer, for command 3
    const char* button;
    const char* show_item;
    const char* limit_item;
    bool limit_checked;
    const char* balloon;  // empty: none
    // What the task was given, not what the menu shows: with the limit switched off the item still
    // names 20MB/s or 1000MB/s, while the task gets 0.
    int task_limit;
    bool method_flipped;
  } steps[] = {
      {"limit on, first use", CMainDlg::kTraySpeedLimit, nullptr, nullptr, "隐藏主窗口(&S)",
       "下载限速 (5MB/s)", true, "下载限速|已启用下载限速：5MB/s", 5, false},
      {"value while on", CMainDlg::kTraySetSpeedLimit, "20", "btn_ok", "隐藏主窗口(&S)",
       "下载限速 (20MB/s)", true, "", 20, false},
      {"dialog cancelled", CMainDlg::kTraySetSpeedLimit, "300", "btn_cancel", "隐藏主窗口(&S)",
       "下载限速 (20MB/s)", true, "", 20, false},
      {"limit off", CMainDlg::kTraySpeedLimit, nullptr, nullptr, "隐藏主窗口(&S)",
       "下载限速 (20MB/s)", false, "下载限速|已禁用下载限速", 0, false},
      {"value while off", CMainDlg::kTraySetSpeedLimit, "1000", "btn_ok", "隐藏主窗口(&S)",
       "下载限速 (1000MB/s)", false, "", 0, false},
      {"limit on again", CMainDlg::kTraySpeedLimit, nullptr, nullptr, "隐藏主窗口(&S)",
       "下载限速 (1000MB/s)", true, "下载限速|已启用下载限速：1000MB/s", 1000, false},
      {"download method", CMainDlg::kTrayNewDownloadMethod, nullptr, nullptr, "隐藏主窗口(&S)",
       "下载限速 (1000MB/s)", true, "", 1000, true},
      {"download method back", CMainDlg::kTrayNewDownloadMethod, nullptr, nullptr, "隐藏主窗口(&S)",
       "下载限速 (1000MB/s)", true, "", 1000, false},
      {"hide", CMainDlg::kTrayShowHide, nullptr, nullptr, "显示主窗口(&S)", "下载限速 (1000MB/s)",
       true, "", 1000, false},
      {"show", CMainDlg::kTrayShowHide, nullptr, nullptr, "隐藏主窗口(&S)", "下载限速 (1000MB/s)",
       true, "", 1000, false},
      {"nothing chosen", 0, nullptr, nullptr, "隐藏主窗口(&S)", "下载限速 (1000MB/s)", true, "",
       1000, false},
  };
  // The menu as built, in order.
  const std::vector<uikit::TrayMenuItem>& menu = tray_->menu();
  ASSERT_EQ(7u, menu.size());
  const std::vector<std::pair<int, std::string>> layout = {
      {1, "隐藏主窗口(&S)"}, {0, ""}, {2, "下载限速 (5MB/s)"}, {5, "使用新下载方式"},
      {3, "设置限速值..."},  {0, ""}, {4, "退出程序(&X)"}};
  // Checks ids and texts by position. The two entries with id 0 and no text are separators, and
  // choosing 0 as a command changes nothing, as the last step shows.
  for (size_t i = 0; i < layout.size(); ++i) {
    EXPECT_EQ(layout[i].first, menu[i].id) << i;
    EXPECT_EQ(layout[i].second, Str(menu[i].text)) << i;
  }
  EXPECT_FALSE(tray_->Checked(CMainDlg::kTraySpeedLimit));
  EXPECT_EQ(method_at_start, tray_->Checked(CMainDlg::kTrayNewDownloadMethod));

  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    tray_->balloons().clear();
    // The answer is queued before the command goes out, because the command does not return until
    // the dialog has closed.
    if (step.typed)
      AnswerSpeedLimitDialog(QString::fromUtf8(step.typed), step.button);
    tray_->delegate()->OnTrayCommand(step.command);
    EXPECT_EQ(step.show_item, tray_->Text(CMainDlg::kTrayShowHide));
    EXPECT_EQ(step.limit_item, tray_->Text(CMainDlg::kTraySpeedLimit));
    EXPECT_EQ(step.limit_checked, tray_->Checked(CMainDlg::kTraySpeedLimit));
    EXPECT_EQ(step.task_limit, TaskSpeedLimit());
    const std::vector<std::string> balloons =
        *step.balloon ? std::vector<std::string>{step.balloon} : std::vector<std::string>{};
    EXPECT_EQ(balloons, tray_->balloons());
    // Inequality of two bools works as a flip: starting from true, a flipped step expects false
    // and an unflipped one true.
    const bool method = method_at_start != step.method_flipped;
    EXPECT_EQ(method, window_->IsNewDownloadMethod());
    EXPECT_EQ(method, tray_->Checked(CMainDlg::kTrayNewDownloadMethod));
    // The CDN flag is the opposite of the new download method, so both have to change together
    // with the menu's check mark.
    EXPECT_EQ(!method, HasCdnFlag());
  }
  EXPECT_TRUE(DownloadRuns());
}

TEST_F(MainDlgTest, QuitFromTheTrayDuringADownloadEndsTheLauncher) {
  tray_host_ = true;
  UseSilentWorker();
  OpenWindow();
  Click(Control("btn_start"));
  ASSERT_TRUE(DownloadRuns());
  RecordMessageBoxes();
  const int open = CMainDlg::open_window_count();
  tray_->delegate()->OnTrayCommand(CMainDlg::kTrayQuit);
  EXPECT_TRUE(window_->is_destroyed());
  // The window object still exists because the fixture owns it, so its task manager can be asked
  // for and is found to be gone.
  EXPECT_EQ(nullptr, window_->task_mgr()) << "the download went with the window";
  EXPECT_EQ(open - 1, CMainDlg::open_window_count());
  EXPECT_TRUE(asked_.empty()) << "quitting is the player's word";
}

// The tray's Quit while a dialog waits for the player: the dialog ends
// first, then the window, once the dialog's run has returned.
TEST_F(MainDlgTest, QuitFromTheTrayWhileADialogIsOpenEndsBoth) {
  tray_host_ = true;
  OpenWindow();
  window_->show();
  std::vector<uikit::HostDialog*> open_then;
  // Fires inside the dialog's loop, while the tray command below is still on the stack. Capturing
  // by reference works because that command returns after this has run, with the locals still
  // alive.
  QTimer::singleShot(0, [&] {
    open_then = uikit::HostDialog::RunningModalDialogs();
    tray_->delegate()->OnTrayCommand(CMainDlg::kTrayQuit);
    EXPECT_FALSE(window_->is_destroyed()) << "not under the dialog's run";
  });
  // Blocks until the dialog ends, which here is brought about by the quit command sent from the
  // timer.
  tray_->delegate()->OnTrayCommand(CMainDlg::kTraySetSpeedLimit);
  // Shows that the timer really fired while one dialog was running; otherwise the checks below
  // would not be about a quit under a dialog.
  ASSERT_EQ(1u, open_then.size()) << "the speed-limit dialog was not running";
  EXPECT_TRUE(uikit::HostDialog::RunningModalDialogs().empty());
  // The window ends from the event loop and not inside the command, so the loop has to run before
  // the result can be seen.
  EXPECT_TRUE(qv_test::RunLoopUntil(
      ui_loop_.get(), [&] { return window_->is_destroyed(); }, 5s));
  EXPECT_EQ(5, window_->speed_limit_mb()) << "the dialog's value was not taken";
}

}  // namespace
