// The main window as the player and the download tasks drive it, on the
// offscreen platform: what the start button offers in each install state,
// the progress bar and the download panel, the cancel question, the links
// and the QR codes, and closing.

#include "launcher/ui/main_dlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "base/command_line.h"
#include "base/message_loop.h"
#include "launcher/launcher_process.h"
#include "launcher/task_mgr.h"
#include "platform/paths.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"
#include "uikit/button.h"
#include "uikit/message_box.h"
#include "uikit/progress_bar.h"
#include "utils/desktop_shortcut.h"
#include "utils/install_state.h"
#include "utils/misc_utils.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string Str(const QString& s) {
  return s.toStdString();
}

class MainDlgTest : public ::testing::Test {
 protected:
  enum class Game { kNone, kReady, kReadyWithUpdate };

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
    CMainDlg::SetGameStartHandlerForTesting(
        [this](const fs::path& starter) { started_.push_back(starter); });
  }

  void TearDown() override {
    window_.reset();
    launcher_process_.reset();
    ui_loop_->RunUntilIdle();
    ui_loop_.reset();
    CMainDlg::SetGameStartHandlerForTesting(nullptr);
    uikit::SetMessageBoxHookForTesting(nullptr);
    SetUrlOpenerForTesting({});
    ResetInstallStateForTesting();
    base::CommandLine::Reset();
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
  }

  void MakeGame(Game game) {
    if (game == Game::kNone)
      return;
    const fs::path dir = GetGameDir();
    qv_test::WriteTestFile(dir / "launch.exe", "#!/bin/sh\n");
    std::string update_url = "http://127.0.0.1:1/none.txt";
    if (game == Game::kReadyWithUpdate) {
      qv_test::WriteTestFile(temp_.path() / "site" / "patch_list.txt",
                             "1.0.1 0123456789abcdef0123456789abcdef\n");
      patch_server_ = std::make_unique<qv_test::LocalHttpServer>(temp_.path() / "site");
      ASSERT_TRUE(patch_server_->Start());
      update_url = patch_server_->Url("/patch_list.txt");
    }
    qv_test::WriteTestFile(dir / "update.ini",
                           "[Setting]\r\nVersion=1.0.0\r\nUpdateURL=" + update_url + "\r\n");
    MarkFullPackageFinished();
  }

  // A window built and initialised as the launcher does it; owned here.
  CMainDlg* OpenWindow() {
    window_ = std::make_unique<CMainDlg>();
    window_->SetAutoDelete(false);
    EXPECT_TRUE(window_->Create());
    window_->InitDialog();
    return window_.get();
  }

  uikit::Window* Control(const char* name) {
    uikit::Window* w = window_->FindChildByName(QString::fromLatin1(name));
    EXPECT_TRUE(w) << name;
    return w;
  }

  void RunFor(std::chrono::milliseconds time) { qv_test::RunLoopFor(ui_loop_.get(), time); }

  static void Click(uikit::Window* control) {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, control->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, control->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &release);
  }

  static void Hover(uikit::Window* control) {
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(control, &enter);
  }

  fs::path DesktopEntry() const {
    return temp_.path() / "home" / "Desktop" / kDesktopShortcutFileName;
  }

  qv_test::ScopedTempDir temp_;
  qv_test::ScopedTestTelemetry telemetry_;
  fs::path launcher_dir_;
  std::unique_ptr<base::MessageLoop> ui_loop_;
  std::unique_ptr<LauncherProcess> launcher_process_;
  std::unique_ptr<qv_test::LocalHttpServer> patch_server_;
  std::unique_ptr<CMainDlg> window_;
  std::vector<fs::path> started_;
};

TEST_F(MainDlgTest, StartButtonFollowsTheInstallState) {
  enum class Shortcut { kNone, kLauncher, kGame };
  struct Case {
    const char* what;
    std::vector<std::string> switches;
    Game game;
    const char* skin;  // null: the game starts instead
    Shortcut shortcut;
  } cases[] = {
      {"nothing installed", {}, Game::kNone, "skin_btn_start_install", Shortcut::kLauncher},
      {"nothing installed, repair",
       {"--is_repair_fullbag"},
       Game::kNone,
       "skin_btn_start_repair",
       Shortcut::kLauncher},
      {"installed and current", {}, Game::kReady, nullptr, Shortcut::kGame},
      {"installed, repair asked",
       {"--is_repair_fullbag"},
       Game::kReady,
       "skin_btn_start_repair",
       Shortcut::kLauncher},
      {"update pending",
       {"--open_patch_module"},
       Game::kReadyWithUpdate,
       "skin_btn_start_install",
       Shortcut::kNone},
      {"update pending, not looked for", {}, Game::kReadyWithUpdate, nullptr, Shortcut::kGame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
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
      EXPECT_TRUE(start->isEnabled());
    } else {
      ASSERT_EQ(1u, started_.size());
      EXPECT_EQ(GetGameDir() / "launch.exe", started_[0]);
    }
    const std::string entry = qv_test::ReadTestFile(DesktopEntry());
    if (c.shortcut == Shortcut::kNone) {
      EXPECT_EQ("", entry);
    } else {
      const std::string target = c.shortcut == Shortcut::kGame
                                     ? (GetGameDir() / "launch.exe").string()
                                     : platform::GetExecutablePath().string();
      EXPECT_NE(std::string::npos, entry.find(target)) << entry;
    }

    // A running task sets its own face; repair keeps the repair face.
    window_->SetStartButton("", false, "skin_btn_start_download");
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(c.switches == std::vector<std::string>{"--is_repair_fullbag"}
                  ? "skin_btn_start_repair"
                  : "skin_btn_start_download",
              Str(start->skin_name()));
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
    ResetInstallStateForTesting();
    qv_test::SetProcessSwitches({"--install_path=" + c.value});
    OpenWindow();
    // The first evaluation saw the default directory, ready: the game started.
    ASSERT_EQ(1u, started_.size());
    EXPECT_EQ(launcher_dir_ / "qv_tech" / "launch.exe", started_[0]);
    EXPECT_EQ(c.game_dir, GetGameDir());
    EXPECT_TRUE(GetGameDir().is_absolute());
    window_->DestroyWindow();
    window_.reset();
  }
}

TEST_F(MainDlgTest, ProgressBarAndTaskbar) {
  OpenWindow();
  auto* bar = static_cast<uikit::ProgressBar*>(Control("prog_bar"));
  window_->SetProgressRange(0, 0.5f);
  window_->SetProgress(0.5f, false, 0);
  EXPECT_EQ(25, bar->value());
  EXPECT_TRUE(window_->has_taskbar_progress());

  window_->SetProgressRange(0, 1);
  window_->SetProgress(1.0f, false, 0);
  EXPECT_EQ(100, bar->value());
  EXPECT_FALSE(window_->has_taskbar_progress()) << "a full bar shows no taskbar progress";

  window_->SetProgress(0.3f, true, 0);
  EXPECT_EQ(100, bar->value()) << "animated updates only move forward";
  window_->SetProgress(0.3f, false, 0);
  EXPECT_EQ(30, bar->value());
  window_->SetProgress(0, false, 0);
  EXPECT_EQ(30, bar->value()) << "zero leaves the bar as it is";
  EXPECT_FLOAT_EQ(0, window_->progress().shown());

  window_->SetProgressText("正在下载文件 30%");
  EXPECT_EQ("正在下载文件 30%", Str(Control("prog_text")->text()));
}

TEST_F(MainDlgTest, DownloadPanelFiguresAndToggles) {
  OpenWindow();
  FullPackageProgress progress;
  progress.bytes_done = int64_t{3} << 29;
  progress.bytes_total = int64_t{3} << 30;
  progress.speed = -3;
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
  EXPECT_FALSE(window_->panel_shown());
  EXPECT_FALSE(Control("tip_download_full_bag_info")->IsShown());
  EXPECT_TRUE(Control("tip_download_full_bag_btns")->IsShown());
  Click(Control("btn_download_tip"));
  EXPECT_TRUE(Control("tip_download_full_bag_info")->IsShown());

  window_->ShowFullPackagePanel(false);
  EXPECT_FALSE(Control("tip_download_full_bag_btns")->IsShown());
}

TEST_F(MainDlgTest, RepairModeRelabelsThePanel) {
  qv_test::SetProcessSwitches({"--is_repair_fullbag"});
  OpenWindow();
  EXPECT_EQ("修复版本：", Str(Control("s_start_dfb_version")->text()));
  EXPECT_EQ("当前修复速度：", Str(Control("s_start_dfb_speed")->text()));
  EXPECT_EQ("skin_task_repair_tip", Str(Control("tip_download_full_bag_info")->skin_name()));
}

TEST_F(MainDlgTest, CancelAsksWithTheMinutesLeftAndStopsOnlyOnOk) {
  // A worker that starts and never speaks: the task runs until stopped.
  qv_test::WriteTestFile(launcher_dir_ / "QVFerrow", "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(launcher_dir_ / "QVFerrow", fs::perms::owner_all);
  const fs::path old_cwd = fs::current_path();
  fs::current_path(launcher_dir_);
  launcher_process_ = std::make_unique<LauncherProcess>();
  OpenWindow();

  std::vector<uikit::MessageBoxRequest> asked;
  uikit::MessageBoxResult answer = uikit::MessageBoxResult::kCancel;
  uikit::SetMessageBoxHookForTesting([&](const uikit::MessageBoxRequest& request) {
    asked.push_back(request);
    return answer;
  });

  Click(Control("btn_start"));
  ASSERT_TRUE(window_->task_mgr()->current_task());
  EXPECT_TRUE(window_->IsTimelineRunning());
  EXPECT_TRUE(window_->panel_shown());
  FullPackageProgress progress;
  progress.seconds_left = 659;
  window_->ShowFullPackageProgress(progress);
  RunFor(100ms);

  Click(Control("btn_cancel_download_full_bag"));
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("提示", Str(asked[0].caption));
  EXPECT_EQ("预计还有10分钟下载完成，确定要取消下载吗？", Str(asked[0].text));
  EXPECT_EQ(uikit::MessageBoxButtons::kOkCancel, asked[0].buttons);
  EXPECT_TRUE(window_->IsTimelineRunning()) << "declined: the download goes on";
  EXPECT_TRUE(window_->panel_shown());

  answer = uikit::MessageBoxResult::kOk;
  window_->AskCancelDownload();
  EXPECT_EQ(2u, asked.size());
  EXPECT_FALSE(window_->IsTimelineRunning());
  EXPECT_FALSE(window_->panel_shown());
  fs::current_path(old_cwd);
}

TEST_F(MainDlgTest, UnattendedRunGivesUpWhenTheDownloadShowsNoProgress) {
  qv_test::WriteTestFile(launcher_dir_ / "QVFerrow", "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(launcher_dir_ / "QVFerrow", fs::perms::owner_all);
  const fs::path old_cwd = fs::current_path();
  fs::current_path(launcher_dir_);
  launcher_process_ = std::make_unique<LauncherProcess>();
  CMainDlg::SetStallLimitForTesting(300ms);
  qv_test::SetProcessSwitches({"--quiet"});

  OpenWindow();  // quiet: the download starts at once, the window stays hidden
  ASSERT_TRUE(window_->task_mgr()->current_task());
  RunFor(100ms);
  window_->SetProgressText("正在校验本地文件，请稍等");  // a sign of life
  RunFor(200ms);
  EXPECT_FALSE(window_->is_destroyed());
  for (int i = 0; i < 20 && !window_->is_destroyed(); ++i)
    RunFor(100ms);
  EXPECT_TRUE(window_->is_destroyed());
  EXPECT_EQ(1, CMainDlg::exit_code());
  CMainDlg::SetStallLimitForTesting(std::chrono::minutes(3));
  fs::current_path(old_cwd);
}

TEST_F(MainDlgTest, CancelWithoutATaskStopsWithoutAsking) {
  OpenWindow();
  int asked = 0;
  uikit::SetMessageBoxHookForTesting([&](const uikit::MessageBoxRequest&) {
    ++asked;
    return uikit::MessageBoxResult::kCancel;
  });
  window_->ShowFullPackagePanel(true);
  window_->AskCancelDownload();
  EXPECT_EQ(0, asked);
  EXPECT_FALSE(window_->panel_shown());
}

TEST_F(MainDlgTest, RepairAsksFirstAndADeclineStartsNothing) {
  qv_test::SetProcessSwitches({"--is_repair_fullbag"});
  OpenWindow();
  std::vector<uikit::MessageBoxRequest> asked;
  uikit::SetMessageBoxHookForTesting([&](const uikit::MessageBoxRequest& request) {
    asked.push_back(request);
    return uikit::MessageBoxResult::kClosed;
  });
  Click(Control("btn_start"));
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("客户端修复工具", Str(asked[0].caption));
  EXPECT_EQ(0u, Str(asked[0].text).find("即将进行客户端修复工作"));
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
  for (int i = 0; i < 200 && qv_test::ReadTestFile(opened).empty(); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(platform::GetDeployment().forum_site + "/\n", qv_test::ReadTestFile(opened));

  Hover(Control("btn_weixin"));
  EXPECT_FALSE(Control("img_weibo_tip")->IsShown());
  EXPECT_TRUE(Control("img_weixin_tip")->IsShown());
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
  const QRgb filled = shot.pixel(bar_at + QPoint(bar->width() * 20 / 100, 0));
  const QRgb empty = shot.pixel(bar_at + QPoint(bar->width() * 80 / 100, 0));
  EXPECT_NE(filled, empty);
}

TEST_F(MainDlgTest, ClosingWithoutATrayEndsTheLauncher) {
  OpenWindow();
  const int open = CMainDlg::open_window_count();
  EXPECT_GE(open, 1);
  Click(Control("btn_close"));
  EXPECT_TRUE(window_->is_destroyed());
  EXPECT_EQ(open - 1, CMainDlg::open_window_count());
}

}  // namespace
