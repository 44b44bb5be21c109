// The launcher's main job, as a player without a window runs it: the demo
// game published on the local content server, `launcher --quiet` downloads
// and verifies it, starts it and ends with 0 once the game has ended; a
// second copy started meanwhile is refused. Then two updates are published
// and `launcher --quiet --open_patch_module` applies both and starts the
// game at the newest version.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/support/content_server_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPython[] = "/usr/bin/python3";

// A quiet run's standard error is for a person: progress lines (the
// launcher's Chinese texts), boxes the run answered itself (Chinese
// captions) and one result line. Never a trace of libcurl, a log line, the
// worker's console or a warning about something this platform lacks.
// Returns the offending lines; `result` must match the last line.
std::vector<std::string> LinesNotForAPerson(const std::string& err, const std::regex& result) {
  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  std::vector<std::string> wrong;
  if (lines.empty() || !std::regex_match(lines.back(), result)) {
    wrong.push_back("missing result line");
    return wrong;
  }
  lines.pop_back();
  for (const std::string& line : lines) {
    // UTF-8 lead bytes of the CJK block: the launcher's own texts.
    const unsigned char first = line.empty() ? 0 : static_cast<unsigned char>(line[0]);
    const bool chinese_text = first >= 0xE4 && first <= 0xE9;
    if (!chinese_text)
      wrong.push_back(line);
  }
  return wrong;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines)
    text += line + "\n";
  return text;
}

// The game's files below `dir`, without what the launcher and the game
// leave beside them (downloaded update files, the starter's report).
std::map<std::string, std::string> GameFiles(const fs::path& dir) {
  std::map<std::string, std::string> files = qv_test::ReadTree(dir);
  std::erase_if(files, [](const auto& file) {
    return file.first == "launch_report.txt" || file.first.rfind("download/", 0) == 0;
  });
  return files;
}

class LauncherInstallE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    launcher_dir_ = temp_.path() / "launcher";
    tree_dir_ = temp_.path() / "tree";
    fs::create_directories(launcher_dir_);
    fs::create_directories(tree_dir_);
    server_ = std::make_unique<qv_test::ContentServer>(tree_dir_);
    ASSERT_TRUE(server_->Start());
    // The launcher is copied (its directory is the launcher directory); the
    // worker runs from the build, where its engine library lies.
    fs::copy_file(fs::path(QV_LAUNCHER_DIR) / "launcher", launcher_dir_ / "launcher");
    qv_test::WriteTestFile(
        launcher_dir_ / "QVFerrow",
        "#!/bin/sh\nexec '" + (fs::path(QV_LAUNCHER_DIR) / "QVFerrow").string() + "' \"$@\"\n");
    fs::permissions(launcher_dir_ / "QVFerrow", fs::perms::owner_all);
  }

  fs::path Version(const std::string& version) const { return temp_.path() / ("game-" + version); }

  void MakeVersion(const std::string& version, int release) {
    ASSERT_TRUE(qv_test::RunTool(
        {kPython, std::string(QV_SOURCE_DIR) + "/tools/demo_game/make_demo_game.py", "--out",
         Version(version).string(), "--version", version, "--files", "50", "--size-mb", "8",
         "--seed", "5", "--release", std::to_string(release), "--update-url",
         server_->HttpsUrl("/whelk/patch_list.txt")}));
  }

  platform::Process StartLauncher(const std::vector<std::string>& switches,
                                  const std::string& err) {
    std::vector<std::string> argv = {(launcher_dir_ / "launcher").string()};
    argv.insert(argv.end(), switches.begin(), switches.end());
    platform::LaunchOptions options;
    options.current_directory = launcher_dir_;
    options.stdout_file = temp_.path() / (err + ".out");
    options.stderr_file = temp_.path() / (err + ".err");
    return platform::LaunchProcess(argv, options);
  }

  // Runs the launcher to its end; its exit code, or -1 on a time-out.
  int RunLauncher(const std::vector<std::string>& switches, const std::string& name) {
    platform::Process launcher = StartLauncher(switches, name);
    int code = -1;
    if (!launcher.WaitForExitWithTimeout(180s, &code)) {
      launcher.Terminate(0, true);
      return -1;
    }
    return code;
  }

  std::string Output(const std::string& name) const {
    return qv_test::ReadTestFile(temp_.path() / (name + ".out")) +
           qv_test::ReadTestFile(temp_.path() / (name + ".err"));
  }

  static bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 1800 && !done(); ++i)
      std::this_thread::sleep_for(100ms);
    return done();
  }

  qv_test::ScopedTempDir temp_;
  fs::path launcher_dir_, tree_dir_;
  std::unique_ptr<qv_test::ContentServer> server_;
};

TEST_F(LauncherInstallE2ETest, QuietInstallStartsTheGameThenUpdatesApply) {
  setenv("QV_DEPLOYMENT_FILE", server_->deployment_file().c_str(), 1);
  setenv("HOME", (temp_.path() / "home").c_str(), 1);
  MakeVersion("1.0.0", 0);
  // This release's starter waits for a word from the test, so the launcher
  // waits for the game.
  const fs::path go = temp_.path() / "go";
  std::ofstream(Version("1.0.0") / "launch.exe", std::ios::app)
      << "while [ ! -e '" << go.string() << "' ]; do sleep 0.05; done\n";
  ASSERT_TRUE(qv_test::RunTool({(fs::path(QV_LAUNCHER_DIR) / "qvpublish").string(), "--game",
                                Version("1.0.0").string(), "--out", tree_dir_.string(),
                                "--content-url", server_->HttpsUrl("/content"), "--kind", "6"}));

  platform::Process first = StartLauncher({"--quiet"}, "install");
  const fs::path report = launcher_dir_ / "qv_tech" / "launch_report.txt";
  ASSERT_TRUE(WaitFor([&] { return !qv_test::ReadTestFile(report).empty(); })) << Output("install");
  EXPECT_EQ("Ardune3 1.0.0 started\n", qv_test::ReadTestFile(report));

  // The first copy waits for the game: a second one is refused.
  EXPECT_EQ(0, RunLauncher({"--quiet"}, "second"));
  EXPECT_NE(std::string::npos, Output("second").find("进程已启动, 无需重复启动."))
      << Output("second");
  int code = -1;
  EXPECT_EQ(platform::TerminationStatus::kStillRunning, first.GetTerminationStatus(&code));

  std::ofstream(go).put('\n');
  ASSERT_TRUE(first.WaitForExitWithTimeout(30s, &code));
  EXPECT_EQ(0, code);
  const std::string output = Output("install");
  EXPECT_NE(std::string::npos, output.find("全部下载完成")) << output;
  EXPECT_NE(std::string::npos, output.find("Ardune3 1.0.0 started")) << "the game's own output";
  EXPECT_EQ(GameFiles(Version("1.0.0")), GameFiles(launcher_dir_ / "qv_tech"));
  EXPECT_EQ("Finish", qv_test::ReadTestFile(launcher_dir_ / "state.data"));
  const std::string install_err = qv_test::ReadTestFile(temp_.path() / "install.err");
  EXPECT_EQ("", Joined(LinesNotForAPerson(install_err, std::regex("installed 1\\.0\\.0"))))
      << install_err;
  // The telemetry posts' trace (the test's endpoint refuses them) is the
  // launcher log's.
  const std::string launcher_log = qv_test::ReadTestFile(launcher_dir_ / "qv_download.log");
  EXPECT_NE(std::string::npos, launcher_log.find("] * ")) << launcher_log;
  EXPECT_NE(std::string::npos, launcher_log.find("curl_easy_perform() failed")) << launcher_log;

  // Two updates.
  MakeVersion("1.0.1", 1);
  MakeVersion("1.0.2", 2);
  for (const auto& [from, to] : {std::pair{"1.0.0", "1.0.1"}, std::pair{"1.0.1", "1.0.2"}}) {
    ASSERT_TRUE(
        qv_test::RunTool({(fs::path(QV_LAUNCHER_DIR) / "qvpublish-patch").string(), "--old",
                          Version(from).string(), "--new", Version(to).string(), "--out",
                          tree_dir_.string(), "--content-url", server_->HttpsUrl("/content")}));
  }
  // The installed starter of 1.0.0 waits for "go", which is there now;
  // both updates rewrite the starter anyway.
  ASSERT_EQ(0, RunLauncher({"--quiet", "--open_patch_module"}, "update")) << Output("update");
  EXPECT_NE(std::string::npos, Output("update").find("Ardune3 1.0.2 started")) << Output("update");
  EXPECT_EQ(GameFiles(Version("1.0.2")), GameFiles(launcher_dir_ / "qv_tech"));
  const std::string update_err = qv_test::ReadTestFile(temp_.path() / "update.err");
  EXPECT_EQ("", Joined(LinesNotForAPerson(update_err, std::regex("updated to 1\\.0\\.2"))))
      << update_err;

  // Current now: the next start goes straight to the game.
  ASSERT_EQ(0, RunLauncher({"--quiet", "--open_patch_module"}, "current"));
  EXPECT_EQ(std::string::npos, Output("current").find("正在下载")) << Output("current");
  EXPECT_NE(std::string::npos, Output("current").find("Ardune3 1.0.2 started"));
  EXPECT_EQ("1.0.2 is current\n", qv_test::ReadTestFile(temp_.path() / "current.err"));

  // A damaged file and a quiet repair: the switch answers the repair
  // question, every file is checked against the published full package
  // (1.0.0) and what differs is fetched again.
  const std::string damaged_name = GameFiles(Version("1.0.0")).begin()->first;
  const fs::path damaged = launcher_dir_ / "qv_tech" / damaged_name;
  std::ofstream(damaged, std::ios::trunc) << "damaged";
  ASSERT_EQ(0, RunLauncher({"--quiet", "--is_repair_fullbag"}, "repair")) << Output("repair");
  const std::string repair_err = qv_test::ReadTestFile(temp_.path() / "repair.err");
  EXPECT_NE(std::string::npos, repair_err.find(" -> answered: OK (started to repair)\n"))
      << repair_err;
  EXPECT_EQ("", Joined(LinesNotForAPerson(repair_err, std::regex("repaired 1\\.0\\.0"))))
      << repair_err;
  EXPECT_TRUE(qv_test::ReadTestFile(damaged) ==
              qv_test::ReadTestFile(Version("1.0.0") / damaged_name));
  unsetenv("QV_DEPLOYMENT_FILE");
  unsetenv("HOME");
}

// An update the server lost: the quiet run ends with 1 and says so in one
// line that names the cause and the log; the worker's own account of the
// failure is in its log, not on the terminal.
TEST_F(LauncherInstallE2ETest, QuietUpdateThatFailsSaysWhyAndWhereTheLogIs) {
  setenv("QV_DEPLOYMENT_FILE", server_->deployment_file().c_str(), 1);
  setenv("HOME", (temp_.path() / "home").c_str(), 1);
  MakeVersion("1.0.0", 0);
  MakeVersion("1.0.1", 1);
  MakeVersion("1.0.2", 2);
  ASSERT_TRUE(qv_test::RunTool({(fs::path(QV_LAUNCHER_DIR) / "qvpublish").string(), "--game",
                                Version("1.0.0").string(), "--out", tree_dir_.string(),
                                "--content-url", server_->HttpsUrl("/content"), "--kind", "6"}));
  ASSERT_EQ(0, RunLauncher({"--quiet"}, "install")) << Output("install");
  for (const auto& [from, to] : {std::pair{"1.0.0", "1.0.1"}, std::pair{"1.0.1", "1.0.2"}}) {
    ASSERT_TRUE(
        qv_test::RunTool({(fs::path(QV_LAUNCHER_DIR) / "qvpublish-patch").string(), "--old",
                          Version(from).string(), "--new", Version(to).string(), "--out",
                          tree_dir_.string(), "--content-url", server_->HttpsUrl("/content")}));
  }
  int removed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(tree_dir_)) {
    if (entry.path().filename() == "patch1.0.2.tw2")
      removed += fs::remove(entry.path()) ? 1 : 0;
  }
  ASSERT_EQ(1, removed);

  EXPECT_EQ(1, RunLauncher({"--quiet", "--open_patch_module"}, "update")) << Output("update");
  const std::string err = qv_test::ReadTestFile(temp_.path() / "update.err");
  const std::regex failed("the (download|update) failed: .*404.*, see " +
                          (launcher_dir_ / "qv_download\\.log").string());
  EXPECT_EQ("", Joined(LinesNotForAPerson(err, failed))) << err;
  EXPECT_NE(std::string::npos, qv_test::ReadTestFile(launcher_dir_ / "qv_ferrow.log")
                                   .find("[FerrowDownloadCallback] onFinish Error"))
      << qv_test::ReadTestFile(launcher_dir_ / "qv_ferrow.log");
  unsetenv("QV_DEPLOYMENT_FILE");
  unsetenv("HOME");
}

// A download while the content server is down: the worker waits out the
// (shortened) retry budget, saying each time that it tries again, and the
// quiet run ends with 1 and a result line that names the server it could
// not reach.
TEST_F(LauncherInstallE2ETest, QuietDownloadFromADeadServerNamesTheServer) {
  setenv("QV_DEPLOYMENT_FILE", server_->deployment_file().c_str(), 1);
  setenv("HOME", (temp_.path() / "home").c_str(), 1);
  setenv("QV_FERROW_RETRY_BUDGET_MS", "3000", 1);
  const std::string version_list = server_->HttpsUrl("/qv4fix.data");
  server_->Stop();

  EXPECT_EQ(1, RunLauncher({"--quiet"}, "dead")) << Output("dead");
  const std::string err = qv_test::ReadTestFile(temp_.path() / "dead.err");
  const std::regex failed(
      "the download failed: .*cannot fetch the version list " +
      std::regex_replace(version_list, std::regex(R"([.?*+^$()\[\]{}|\\])"), R"(\$&)") +
      ": Couldn't connect to server, see .*qv_download\\.log");
  EXPECT_EQ("", Joined(LinesNotForAPerson(err, failed))) << err;
  EXPECT_NE(std::string::npos, err.find("正在重试：cannot fetch the version list")) << err;
  unsetenv("QV_FERROW_RETRY_BUDGET_MS");
  unsetenv("QV_DEPLOYMENT_FILE");
  unsetenv("HOME");
}

}  // namespace
