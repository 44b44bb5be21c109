// The launcher program on a desktop, as a player uses it: a virtual X
// screen (Xvfb) with a tray host (trayer), once without and once with a
// window manager (openbox), the game site from tools/game_site served by
// the local content server, the player's clicks and keys played with
// xdotool. One test per bad day:
//
//  - the game site is down: the hall of fame shows the launcher's own
//    failure page and Escape ends it; with the dialog open again, the
//    tray's Quit ends the launcher with 0;
//  - the hall of fame's page asks for the notices: the notice window is the
//    active window, above the hall of fame, and closes on its page's x;
//  - the launcher hidden in the tray is started again: the second copy's
//    box shows as a window, the first copy's window comes back, and the
//    second copy ends with 0.
//
// With QV_SCREENSHOT_DIR set, pictures of the screen in each state are kept
// there (suffix "-wm" with the window manager, "-bare" without).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support/content_server_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"
#include "tests/support/virtual_display.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every wait is for something to happen; the limits only keep a broken run
// from hanging.
constexpr auto kWindowLimit = 120s;

// The site, made once for every test (drawing its pictures takes a while),
// and its server.
class GameSiteEnvironment : public ::testing::Environment {
 public:
  static GameSiteEnvironment* Get() { return instance_; }

  void SetUp() override {
    instance_ = this;
    if (!qv_test::RunTool({"/usr/bin/python3",
                           std::string(QV_SOURCE_DIR) + "/tools/game_site/make_game_site.py",
                           "--out", temp_.path().string()})) {
      skip_reason_ = "the game site could not be made";
      return;
    }
    server_ = std::make_unique<qv_test::ContentServer>(temp_.path());
    if (!server_->Start())
      skip_reason_ = "the local content server did not start";
  }
  void TearDown() override { server_.reset(); }

  const std::string& skip_reason() const { return skip_reason_; }
  qv_test::ContentServer* server() const { return server_.get(); }

 private:
  static GameSiteEnvironment* instance_;
  qv_test::ScopedTempDir temp_;
  std::unique_ptr<qv_test::ContentServer> server_;
  std::string skip_reason_;
};

GameSiteEnvironment* GameSiteEnvironment::instance_ = nullptr;

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new GameSiteEnvironment);

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// The parameter: whether a window manager runs.
class LauncherWindowE2ETest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GameSiteEnvironment::Get()->skip_reason().empty())
      GTEST_SKIP() << GameSiteEnvironment::Get()->skip_reason();
    for (const char* program : {"xdotool", "xwininfo", "trayer"}) {
      if (!qv_test::FindSystemProgram(program))
        GTEST_SKIP() << "no " << program << " (see scripts/install-deps.sh)";
    }
    const std::string why = display_.Start(temp_.path());
    if (!why.empty())
      GTEST_SKIP() << why;
    tray_host_ = Start({"trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                        "--width", "160", "--height", "32", "--SetDockType", "true"},
                       "trayer.log");
    if (GetParam()) {
      if (!qv_test::FindSystemProgram("openbox"))
        GTEST_SKIP() << "no window manager (the package openbox is not installed)";
      window_manager_ = Start({"openbox", "--sm-disable"}, "openbox.log");
    }
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    launcher_dir_ = temp_.path() / "launcher";
    fs::create_directories(launcher_dir_);
    fs::copy_file(fs::path(QV_LAUNCHER_DIR) / "launcher", launcher_dir_ / "launcher");
    qv_test::WriteTestFile(launcher_dir_ / "qvnetworkcheck", "#!/bin/sh\nexit 0\n");
    fs::permissions(launcher_dir_ / "qvnetworkcheck", fs::perms::owner_all);
    setenv("HOME", (temp_.path() / "home").c_str(), 1);
    UseGameSite(true);
  }

  void TearDown() override {
    for (platform::Process* process : {&second_, &launcher_, &window_manager_, &tray_host_}) {
      if (process->IsValid())
        process->Terminate(0, true);
    }
    display_.Stop();
    unsetenv("HOME");
  }

  // The deployment: everything from the content server, with the game
  // site up or on a port nobody listens on.
  void UseGameSite(bool up) {
    qv_test::ContentServer* server = GameSiteEnvironment::Get()->server();
    // The first of two equal keys counts: the game site's line is replaced.
    std::istringstream lines(qv_test::ReadTestFile(server->deployment_file()));
    std::string ini;
    for (std::string line; std::getline(lines, line);) {
      if (!up && line.rfind("game_site", 0) == 0) {
        line = "game_site = http://127.0.0.1:" + std::to_string(qv_test::PickFreePort()) +
               "/site/game";
      }
      ini += line + "\n";
    }
    ini +=
        "telemetry_http = http://127.0.0.1:1/t\n"
        "telemetry_https = https://127.0.0.1:1/t\n"
        "public_ip_host = 127.0.0.1:1\n";
    qv_test::WriteTestFile(temp_.path() / "deploy.ini", ini);
    setenv("QV_DEPLOYMENT_FILE", (temp_.path() / "deploy.ini").c_str(), 1);
  }

  platform::Process Start(std::vector<std::string> argv, const std::string& log) {
    argv[0] = qv_test::FindSystemProgram(argv[0].c_str()).value_or(argv[0]).string();
    platform::LaunchOptions options;
    options.stdout_file = temp_.path() / log;
    options.stderr_file = temp_.path() / log;
    options.append_output = true;
    return platform::LaunchProcess(argv, options);
  }

  platform::Process StartLauncher(const std::string& log) {
    platform::LaunchOptions options;
    options.current_directory = launcher_dir_;
    options.stderr_file = temp_.path() / log;
    return platform::LaunchProcess({(launcher_dir_ / "launcher").string()}, options);
  }

  // Runs a tool to its end; its standard output, or nothing when it failed.
  std::optional<std::string> Run(std::vector<std::string> argv) {
    argv[0] = qv_test::FindSystemProgram(argv[0].c_str()).value_or(argv[0]).string();
    platform::LaunchOptions options;
    options.stdout_file = temp_.path() / "tool.out";
    options.stderr_file = temp_.path() / "tool.err";
    platform::Process tool = platform::LaunchProcess(argv, options);
    int code = -1;
    if (!tool.WaitForExitWithTimeout(kWindowLimit, &code)) {
      tool.Terminate(0, true);
      return std::nullopt;
    }
    if (code != 0)
      return std::nullopt;
    return qv_test::ReadTestFile(temp_.path() / "tool.out");
  }

  // Polls `done` until it holds; false after the safety limit.
  static bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kWindowLimit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(100ms);
    }
    return true;
  }

  // The shown window whose title is exactly `title`, or nothing.
  std::optional<std::string> ShownWindow(const std::string& title) {
    std::optional<std::string> found =
        Run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    if (!found || found->empty())
      return std::nullopt;
    return found->substr(0, found->find('\n'));
  }
  std::string WaitForWindow(const std::string& title) {
    std::optional<std::string> window;
    WaitFor([&] { return (window = ShownWindow(title)).has_value(); });
    return window.value_or("");
  }
  bool WaitUntilGone(const std::string& title) {
    return WaitFor([&] { return !ShownWindow(title); });
  }

  Geometry GeometryOf(const std::string& window) {
    Geometry g;
    std::istringstream in(Run({"xdotool", "getwindowgeometry", "--shell", window}).value_or(""));
    for (std::string line; std::getline(in, line);) {
      const size_t eq = line.find('=');
      if (eq == std::string::npos)
        continue;
      const std::string key = line.substr(0, eq);
      const int value = std::atoi(line.c_str() + eq + 1);
      if (key == "X")
        g.x = value;
      else if (key == "Y")
        g.y = value;
      else if (key == "WIDTH")
        g.width = value;
      else if (key == "HEIGHT")
        g.height = value;
    }
    return g;
  }

  void ClickIn(const std::string& window, int x, int y, int button = 1) {
    const Geometry g = GeometryOf(window);
    Run({"xdotool", "mousemove", "--sync", std::to_string(g.x + x), std::to_string(g.y + y),
         "click", std::to_string(button)});
  }
  void Key(const std::string& key) { Run({"xdotool", "key", key}); }

  // The window that has the keyboard (no window manager needed).
  std::string FocusedWindow() {
    std::string id = Run({"xdotool", "getwindowfocus"}).value_or("");
    return id.substr(0, id.find('\n'));
  }

  // The launcher's windows from the bottom of the stack to the top:
  // the root's children as the server stacks them (a window manager's
  // frames stand for the windows they hold).
  std::vector<std::string> StackedTitles() {
    std::vector<std::string> titles;
    std::istringstream in(Run({"xwininfo", "-root", "-children", "-tree"}).value_or(""));
    // xwininfo lists the top of the stack first.
    for (std::string line; std::getline(in, line);) {
      for (const char* title : {"\"Ardune3\"", "\"Ardune名人\"", "\"公告\"", "\"提示\""}) {
        if (line.find(title) != std::string::npos && line.find("1x1+") == std::string::npos)
          titles.insert(titles.begin(), title);
      }
    }
    return titles;
  }

  // The tray icon: the launcher's small window in the tray host.
  std::string TrayIcon() {
    std::istringstream in(
        Run({"xdotool", "search", "--onlyvisible", "--classname", "launcher"}).value_or(""));
    for (std::string window; std::getline(in, window);) {
      const Geometry g = GeometryOf(window);
      if (g.width > 0 && g.width <= 64 && g.height <= 64)
        return window;
    }
    return "";
  }
  // Right button on the icon, then the menu's "退出程序(&X)".
  void QuitFromTray() {
    std::string icon;
    ASSERT_TRUE(WaitFor([&] { return !(icon = TrayIcon()).empty(); })) << "no tray icon";
    ClickIn(icon, 8, 8, 3);
    std::this_thread::sleep_for(500ms);  // A look only: the menu grabs the keys.
    Shot("tray_menu");
    Key("x");
  }

  void Shot(const std::string& name) {
    const char* dir = getenv("QV_SCREENSHOT_DIR");
    if (!dir)
      return;
    // The screen settles (pages paint) before the picture; a picture is
    // for a person to look at, never checked.
    std::this_thread::sleep_for(1500ms);
    Run({"import", "-window", "root",
         std::string(dir) + "/" + name + (GetParam() ? "-wm" : "-bare") + ".png"});
  }

  std::string LauncherLog() { return qv_test::ReadTestFile(launcher_dir_ / "qv_download.log"); }

  // Waits for the launcher to end; its exit code, or -1.
  static int ExitCode(platform::Process& process) {
    int code = -1;
    if (!process.WaitForExitWithTimeout(kWindowLimit, &code)) {
      process.Terminate(0, true);
      return -1;
    }
    return code;
  }

  qv_test::ScopedTempDir temp_;
  qv_test::VirtualDisplay display_;
  platform::Process tray_host_;
  platform::Process window_manager_;
  platform::Process launcher_;
  platform::Process second_;
  fs::path launcher_dir_;
};

// Design positions in the main window (layout main_wnd.xml) and in the
// site's pages (the header's buttons, from the right edge).
constexpr int kFamousX = 1095, kFamousY = 63;
constexpr int kCloseX = 1201, kCloseY = 63;
constexpr int kOpenNoticeFromRight = 136, kPageCloseFromRight = 39, kPageButtonY = 32;

TEST_P(LauncherWindowE2ETest, TheSiteIsDownYetEveryDialogCanBeLeft) {
  UseGameSite(false);
  launcher_ = StartLauncher("launcher.err");
  const std::string main = WaitForWindow("Ardune3");
  ASSERT_FALSE(main.empty()) << "no main window";
  ClickIn(main, kFamousX, kFamousY);
  ASSERT_FALSE(WaitForWindow("Ardune名人").empty()) << "no hall of fame";
  EXPECT_TRUE(WaitFor([&] {
    return LauncherLog().find("showing the load-failed page") != std::string::npos;
  })) << "the engine's own error page was left in the window";
  Shot("site_down_hall_of_fame");

  // Escape ends the dialog; the main window takes clicks again.
  Key("Escape");
  EXPECT_TRUE(WaitUntilGone("Ardune名人")) << "Escape did not end the dialog";
  ClickIn(main, kFamousX, kFamousY);
  ASSERT_FALSE(WaitForWindow("Ardune名人").empty()) << "the main window stayed blocked";

  // The tray still answers while the dialog is open: Quit ends it all.
  QuitFromTray();
  EXPECT_EQ(0, ExitCode(launcher_));
  EXPECT_NE(std::string::npos, LauncherLog().find("showing the load-failed page"));
}

TEST_P(LauncherWindowE2ETest, TheNoticeFromTheHallOfFameIsInFrontAndCloses) {
  launcher_ = StartLauncher("launcher.err");
  const std::string main = WaitForWindow("Ardune3");
  ASSERT_FALSE(main.empty()) << "no main window";
  ClickIn(main, kFamousX, kFamousY);
  const std::string famous = WaitForWindow("Ardune名人");
  ASSERT_FALSE(famous.empty()) << "no hall of fame";
  // The page's "查看游戏公告", once the page is there to take the click.
  ASSERT_TRUE(WaitFor([&] {
    return LauncherLog().find("web view: loaded https://") != std::string::npos &&
           LauncherLog().find("/hof/qv3/index") != std::string::npos;
  })) << "the hall of fame's page did not load";
  const int width = GeometryOf(famous).width;
  ClickIn(famous, width - kOpenNoticeFromRight, kPageButtonY);
  const std::string notice = WaitForWindow("公告");
  ASSERT_FALSE(notice.empty()) << "the page did not open the notice window";
  Shot("notice_over_hall_of_fame");

  // Active and above the hall of fame.
  EXPECT_TRUE(WaitFor([&] { return FocusedWindow() == notice; }))
      << "the notice window does not have the keyboard";
  const std::vector<std::string> stack = StackedTitles();
  ASSERT_FALSE(stack.empty());
  EXPECT_EQ("\"公告\"", stack.back()) << "the notice window is not on top";

  // Its page's x closes it and the hall of fame stays. The x answers
  // once the notice page is there to take the click.
  ASSERT_TRUE(WaitFor([&] {
    const std::string log = LauncherLog();
    const size_t loaded = log.rfind("web view: loaded ");
    return loaded != std::string::npos &&
           log.find("/h5/qv3/common/notice/", loaded) != std::string::npos;
  })) << "the notice page did not load";
  ClickIn(notice, 940 - kPageCloseFromRight, kPageButtonY);
  EXPECT_TRUE(WaitUntilGone("公告")) << "the notice window's x did nothing";
  EXPECT_TRUE(ShownWindow("Ardune名人").has_value());
  Shot("hall_of_fame_after_notice");
  ClickIn(famous, width - kPageCloseFromRight, kPageButtonY);
  EXPECT_TRUE(WaitUntilGone("Ardune名人"));

  QuitFromTray();
  EXPECT_EQ(0, ExitCode(launcher_));
}

TEST_P(LauncherWindowE2ETest, ASecondStartBringsTheHiddenWindowBack) {
  launcher_ = StartLauncher("launcher.err");
  const std::string main = WaitForWindow("Ardune3");
  ASSERT_FALSE(main.empty()) << "no main window";
  ASSERT_TRUE(WaitFor([&] { return !TrayIcon().empty(); })) << "no tray icon";
  // Closed with a tray: hidden there.
  ClickIn(main, kCloseX, kCloseY);
  ASSERT_TRUE(WaitUntilGone("Ardune3")) << "the window did not hide to the tray";
  Shot("hidden_in_tray");

  second_ = StartLauncher("second.err");
  const std::string box = WaitForWindow("提示");
  ASSERT_FALSE(box.empty()) << "the second start's box was not a window";
  EXPECT_TRUE(WaitFor([&] { return ShownWindow("Ardune3").has_value(); }))
      << "the first launcher's window stayed hidden";
  Shot("second_start");
  EXPECT_TRUE(WaitFor([&] { return FocusedWindow() == box; })) << "the box does not have the keys";
  Key("Escape");
  EXPECT_EQ(0, ExitCode(second_));
  EXPECT_NE(std::string::npos, LauncherLog().find("the launcher was started again"));

  QuitFromTray();
  EXPECT_EQ(0, ExitCode(launcher_));
}

INSTANTIATE_TEST_SUITE_P(Desktops,
                         LauncherWindowE2ETest,
                         ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "WithWindowManager" : "WithoutWindowManager";
                         });

}  // namespace
