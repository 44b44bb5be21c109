// The launcher program started for real: its start-up order as far as it can
// be seen from outside (leftover workers removed, the network tool started,
// the installed game started at once), the refusal of a second copy from the
// same path, and what it says when nobody could use its window.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "launcher/process_utils.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LauncherStartupTest : public ::testing::Test {
 protected:
  // A launcher directory of its own: a copy of the launcher and a stand-in
  // network tool that records how it was started.
  fs::path MakeLauncherDir(const std::string& name) {
    fs::path dir = temp_.path() / name;
    fs::create_directories(dir);
    fs::copy_file(fs::path(QV_LAUNCHER_DIR) / "launcher", dir / "launcher");
    qv_test::WriteTestFile(dir / "qvnetworkcheck",
                           "#!/bin/sh\necho \"$@\" >> \"$(dirname \"$0\")/netcheck.marker\"\n");
    fs::permissions(dir / "qvnetworkcheck", fs::perms::owner_all);
    return dir;
  }

  // An installed, current game in the default game directory; its starter
  // leaves a mark.
  static void InstallGame(const fs::path& dir) {
    qv_test::WriteTestFile(dir / "qv_tech" / "update.ini", "[Setting]\r\nVersion=1.0.0\r\n");
    qv_test::WriteTestFile(dir / "qv_tech" / "launch.exe",
                           "#!/bin/sh\necho started >> game.marker\n");
    qv_test::WriteTestFile(dir / "state.data", "Finish");
  }

  // Runs the launcher to its end, started from `cwd` (its own directory when
  // empty); returns its exit code (-1 on a time-out).
  int RunLauncher(const fs::path& dir,
                  std::string* err,
                  std::vector<std::string> switches = {},
                  const fs::path& cwd = {}) {
    qv_test::WriteTestFile(temp_.path() / "deploy.ini",
                           "[deployment]\ntelemetry_http=http://127.0.0.1:1/t\n"
                           "telemetry_https=https://127.0.0.1:1/t\n");
    setenv("QV_DEPLOYMENT_FILE", (temp_.path() / "deploy.ini").c_str(), 1);
    platform::LaunchOptions options;
    options.current_directory = cwd.empty() ? dir : cwd;
    options.stderr_file = temp_.path() / "stderr.txt";
    switches.insert(switches.begin(), (dir / "launcher").string());
    platform::Process launcher = platform::LaunchProcess(switches, options);
    EXPECT_TRUE(launcher.IsValid());
    int code = -1;
    if (!launcher.WaitForExitWithTimeout(30s, &code)) {
      launcher.Terminate(0, true);
      return -1;
    }
    *err = qv_test::ReadTestFile(temp_.path() / "stderr.txt");
    return code;
  }

  // The tool runs detached: wait for what it writes, not just for the file
  // its shell opened.
  static bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 500 && qv_test::ReadTestFile(path).empty(); ++i)
      std::this_thread::sleep_for(10ms);
    return !qv_test::ReadTestFile(path).empty();
  }

  qv_test::ScopedTempDir temp_;
};

TEST_F(LauncherStartupTest, StartsToolRemovesLeftoverWorkersAndStartsTheInstalledGame) {
  fs::path dir = MakeLauncherDir("game");
  InstallGame(dir);
  // A leftover worker of this install; another install's worker and a
  // program whose name differs only in case stay.
  fs::copy_file("/bin/sleep", dir / "QVFerrow");
  fs::copy_file("/bin/sleep", dir / "qvferrow");
  fs::copy_file("/bin/sleep", temp_.path() / "QVFerrow");
  platform::Process leftover = platform::LaunchProcess({(dir / "QVFerrow").string(), "60"}, {});
  platform::Process other_case = platform::LaunchProcess({(dir / "qvferrow").string(), "60"}, {});
  platform::Process other_install =
      platform::LaunchProcess({(temp_.path() / "QVFerrow").string(), "60"}, {});

  // Started from another folder: the launcher's log still lands beside it.
  fs::create_directories(temp_.path() / "started_from");
  std::string err;
  EXPECT_EQ(0, RunLauncher(dir, &err, {}, temp_.path() / "started_from")) << err;
  EXPECT_EQ("started\n", qv_test::ReadTestFile(dir / "qv_tech" / "game.marker"));
  ASSERT_TRUE(WaitForFile(dir / "netcheck.marker"));
  EXPECT_EQ("--no-popup\n", qv_test::ReadTestFile(dir / "netcheck.marker"));
  EXPECT_TRUE(fs::exists(dir / "qv_download.log"));
  EXPECT_TRUE(fs::is_empty(temp_.path() / "started_from"));
  int code;
  EXPECT_TRUE(leftover.WaitForExitWithTimeout(1s, &code));
  EXPECT_EQ(platform::TerminationStatus::kStillRunning, other_case.GetTerminationStatus(&code));
  EXPECT_EQ(platform::TerminationStatus::kStillRunning, other_install.GetTerminationStatus(&code));
  other_case.Terminate(0, true);
  other_install.Terminate(0, true);
}

TEST_F(LauncherStartupTest, SecondCopyFromTheSamePathIsRefused) {
  fs::path dir = MakeLauncherDir("Game");
  fs::path other = MakeLauncherDir("other");
  fs::path same_but_case = MakeLauncherDir("game");
  // The first copy "runs": the test holds its name.
  platform::SingleInstanceLock first;
  ASSERT_EQ(platform::SingleInstanceLock::kAcquired,
            first.Acquire(SingleInstanceNameForPath((dir / "launcher").string())));
  fs::copy_file("/bin/sleep", temp_.path() / "QVFerrow");
  platform::Process worker =
      platform::LaunchProcess({(temp_.path() / "QVFerrow").string(), "60"}, {});

  // Without a display the box is the headless one, on standard error (the
  // window is launcher_window_e2e_tests' part).
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (const fs::path& refused : {dir, same_but_case}) {
    std::string err;
    EXPECT_EQ(0, RunLauncher(refused, &err));
    EXPECT_NE(std::string::npos, err.find("提示: 进程已启动, 无需重复启动.")) << err;
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(fs::exists(refused / "netcheck.marker")) << "a refused copy starts nothing";
    EXPECT_FALSE(fs::exists(refused / "qv_download.log")) << "a refused copy posts nothing";
  }
  int code;
  EXPECT_EQ(platform::TerminationStatus::kStillRunning, worker.GetTerminationStatus(&code))
      << "a refused copy leaves the first one's worker alone";

  std::string err;
  InstallGame(other);
  EXPECT_EQ(0, RunLauncher(other, &err)) << err;
  EXPECT_TRUE(WaitForFile(other / "netcheck.marker"));
  worker.Terminate(0, true);
}

TEST_F(LauncherStartupTest, WithoutADisplayOnlyQuietRunsCanInstall) {
  fs::path dir = MakeLauncherDir("game");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  std::string err;
  EXPECT_EQ(1, RunLauncher(dir, &err));
  EXPECT_NE(std::string::npos, err.find("no display")) << err;
  EXPECT_FALSE(fs::exists(dir / "qv_tech")) << "nothing was downloaded";
}

}  // namespace
