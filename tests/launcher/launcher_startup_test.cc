// The launcher program started for real: its start-up order as far as it can
// be seen from outside (leftover workers removed, the network tool started,
// the installed game started at once), the refusal of a second copy from the
// same path, what it says when nobody could use its window, and that every
// way it ends is orderly, also while its servers hold their connections.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "crash_reporter/my_crash_handler.h"
#include "launcher/process_utils.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "tests/support/content_server_fixture.h"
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

// A loopback TCP port that takes connections into its backlog and never
// accepts them: a client's TLS handshake waits there until it gives up.
// (The socket does not block, so the test can count what waits.)
class HoldingListener {
 public:
  HoldingListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        listen(fd_, 128) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port_ = ntohs(address.sin_port);
  }
  HoldingListener(const HoldingListener&) = delete;
  HoldingListener& operator=(const HoldingListener&) = delete;
  ~HoldingListener() {
    if (fd_ >= 0)
      close(fd_);
  }

  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Takes the connections that wait (closing them); how many there were.
  int TakeWaitingConnections() {
    int taken = 0;
    for (int fd; (fd = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      close(fd);
      ++taken;
    }
    return taken;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Every way the launcher ends (the game started, a quiet run that gives
// up, no display for the window) goes through its exit order while the
// HTTPS endpoints of the telemetry, the crash uploads and the background
// picture hold every connection they get: each run ends by itself, without
// a signal, the crash reporter never saw a crash, and the telemetry
// transfer the endpoint held was ended by the launcher before it exited
// (not cut off under the TLS library's exit-time clean-up).
TEST_F(LauncherStartupTest, EveryWayOutIsOrderlyWhileTheServersHoldTheirConnections) {
  HoldingListener holder;
  ASSERT_NE(0, holder.port());
  const std::string dead = "127.0.0.1:" + std::to_string(qv_test::PickFreePort());
  const fs::path deployment = temp_.path() / "holding.ini";
  qv_test::WriteTestFile(deployment,
                         "[deployment]\n"
                         "telemetry_http = " +
                             holder.Url("/telemetry") +
                             "\n"
                             "telemetry_https = " +
                             holder.Url("/telemetry") +
                             "\n"
                             "crash_upload = " +
                             holder.Url("/crash") +
                             "\n"
                             "background_picture = " +
                             holder.Url("/bg.png") +
                             "\n"
                             "fast_download_host = " +
                             dead +
                             "\n"
                             "patch_host = " +
                             dead +
                             "\n"
                             "update_host = " +
                             dead +
                             "\n"
                             "content_root = https://" +
                             dead +
                             "/content\n"
                             "game_site = https://" +
                             dead +
                             "/site\n"
                             "public_ip_host = " +
                             dead + "\n");
  qv_test::ScopedEnv deployment_env("QV_DEPLOYMENT_FILE", deployment.string());
  qv_test::ScopedEnv queue_env("XDG_DATA_HOME", (temp_.path() / "data").string());

  struct Way {
    const char* what;
    bool game_installed;
    std::vector<std::string> switches;
    bool display;
    int exit_code;
  };
  const Way ways[] = {
      {"the installed game started", true, {"--quiet"}, true, 0},
      {"a quiet run that gives up", false, {"--quiet"}, true, 1},
      {"no display for the window", false, {}, false, 1},
  };
  // Bounded: a run ends within its exit grace plus an abort.
  constexpr int kRuns = 9;
  for (int run = 0; run < kRuns; ++run) {
    const Way& way = ways[run % std::size(ways)];
    SCOPED_TRACE(std::string(way.what) + ", run " + std::to_string(run));
    const fs::path dir = MakeLauncherDir("run" + std::to_string(run));
    // With the crash reporter: its signal handler would tell of a crash,
    // and its upload thread is held by the endpoint too.
    fs::copy_file(fs::path(QV_LAUNCHER_DIR) / kCrashReporterLibraryName,
                  dir / kCrashReporterLibraryName);
    if (way.game_installed)
      InstallGame(dir);
    std::optional<qv_test::ScopedEnv> no_display;
    if (!way.display)
      no_display.emplace("DISPLAY", "");

    std::vector<std::string> argv = way.switches;
    argv.insert(argv.begin(), (dir / "launcher").string());
    platform::LaunchOptions options;
    options.current_directory = dir;
    options.stdout_file = dir / "stdout.txt";
    options.stderr_file = dir / "stderr.txt";
    platform::Process launcher = platform::LaunchProcess(argv, options);
    ASSERT_TRUE(launcher.IsValid());
    int code = -1;
    const bool ended = launcher.WaitForExitWithTimeout(60s, &code);
    if (!ended)
      launcher.Terminate(0, true);
    ASSERT_TRUE(ended) << "the launcher did not end";
    const platform::TerminationStatus status = launcher.GetTerminationStatus(&code);
    const std::string out = qv_test::ReadTestFile(dir / "stdout.txt");
    const std::string err = qv_test::ReadTestFile(dir / "stderr.txt");
    EXPECT_TRUE(status == platform::TerminationStatus::kNormalTermination ||
                status == platform::TerminationStatus::kAbnormalTermination)
        << "ended by signal " << code << "\n"
        << err;
    EXPECT_EQ(way.exit_code, code) << err;
    EXPECT_EQ(std::string::npos, out.find("crashCallBack")) << out;
    const std::string log = qv_test::ReadTestFile(dir / "qv_download.log");
    EXPECT_NE(std::string::npos, log.find("curl_easy_perform() failed")) << log;
    if (way.game_installed) {
      EXPECT_EQ("started\n", qv_test::ReadTestFile(dir / "qv_tech" / "game.marker"));
    }
  }
  EXPECT_GT(holder.TakeWaitingConnections(), 0) << "the runs never met the holding endpoint";
}

}  // namespace
