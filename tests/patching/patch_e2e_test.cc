// A patch run end to end: a demo game installed at 1.0.0, two updates
// published with qvpublish-patch into a tree served by the local content
// server, and the launcher's task manager with the real QVFerrow and its
// engine downloading both update files, ending the worker and applying them
// in order. Afterwards the game is 1.0.2, byte for byte, and starts as such.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "install/install_state.h"
#include "launcher/ferrow_download_task_patch_bag.h"
#include "launcher/task_mgr.h"
#include "platform/process.h"
#include "platform/process_iterator.h"
#include "tests/support/launcher_bench.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"
#include "tests/tasks/recording_delegate.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Files = std::map<std::string, std::string>;

constexpr char kPython[] = "/usr/bin/python3";

void Overwrite(const fs::path& path, size_t at, const std::string& bytes) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The largest file of a kind under `dir`.
fs::path Largest(const fs::path& dir, const std::string& extension) {
  fs::path best;
  uintmax_t best_size = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file() && entry.path().extension() == extension &&
        entry.file_size() > best_size) {
      best = entry.path();
      best_size = entry.file_size();
    }
  }
  return best;
}

class PatchE2ETest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bench_.Start({"--open_patch_module"})); }
  void TearDown() override { task_mgr_.reset(); }

  fs::path Version(const std::string& version) const {
    return bench_.temp_dir() / ("game-" + version);
  }

  void SetVersion(const fs::path& game, const std::string& version) {
    qv_test::WriteTestFile(game / "update.ini",
                           "[Setting]\r\nVersion=" + version + "\r\nUpdateURL=" +
                               bench_.server().HttpsUrl("/whelk/patch_list.txt") + "\r\n");
  }

  // 1.0.0 from the demo game generator; 1.0.1 changes bytes inside the
  // largest pack, grows a texture and adds release notes; 1.0.2 rewrites
  // the starter, reshapes a script and cuts the texture short.
  void MakeVersions() {
    ASSERT_TRUE(qv_test::RunTool({kPython,
                                  std::string(QV_SOURCE_DIR) + "/tools/demo_game/make_demo_game.py",
                                  "--out", Version("1.0.0").string(), "--version", "1.0.0",
                                  "--files", "40", "--size-mb", "6", "--seed", "3"}));
    SetVersion(Version("1.0.0"), "1.0.0");

    fs::copy(Version("1.0.0"), Version("1.0.1"), fs::copy_options::recursive);
    SetVersion(Version("1.0.1"), "1.0.1");
    fs::path pack = Largest(Version("1.0.1"), ".pak");
    ASSERT_FALSE(pack.empty());
    Overwrite(pack, 4096, "balance change 1.0.1");
    Overwrite(pack, fs::file_size(pack) / 2, std::string(3000, 'p'));
    fs::path texture = Largest(Version("1.0.1"), ".dds");
    ASSERT_FALSE(texture.empty());
    std::ofstream(texture, std::ios::app | std::ios::binary) << std::string(70000, 't');
    qv_test::WriteTestFile(Version("1.0.1") / "docs" / "notes_1.0.1.txt", "What is new in 1.0.1\n");

    fs::copy(Version("1.0.1"), Version("1.0.2"), fs::copy_options::recursive);
    SetVersion(Version("1.0.2"), "1.0.2");
    fs::path launch = Version("1.0.2") / "launch.exe";
    ASSERT_EQ(0u, qv_test::ReadTestFile(launch).find("#!/bin/sh\n"));
    qv_test::WriteTestFile(
        launch, "#!/bin/sh\n# 1.0.2 starter\n" + qv_test::ReadTestFile(launch).substr(10));
    fs::path script = Largest(Version("1.0.2"), ".lua");
    ASSERT_FALSE(script.empty());
    qv_test::WriteTestFile(script, "-- moved\n" + qv_test::ReadTestFile(script));
    fs::path texture_again = Largest(Version("1.0.2"), ".dds");
    fs::resize_file(texture_again, fs::file_size(texture_again) / 3);
  }

  void PublishUpdate(const std::string& from, const std::string& to) {
    ASSERT_TRUE(qv_test::RunTool({(fs::path(QV_LAUNCHER_DIR) / "qvpublish-patch").string(), "--old",
                                  Version(from).string(), "--new", Version(to).string(), "--out",
                                  bench_.tree_dir().string(), "--content-url",
                                  bench_.server().HttpsUrl("/content")}));
  }

  bool RunUntil(const std::function<bool()>& done) { return bench_.RunUntil(done); }

  // The workers this test's tasks started that still run: the build's
  // QVFerrow, children of this process. Other tests, other checkouts and
  // other installs start workers of the same name at any moment (a busy
  // machine is full of them); those do not count.
  static std::vector<int> OwnWorkers() {
    const fs::path worker = fs::canonical(fs::path(QV_LAUNCHER_DIR) / "QVFerrow");
    std::vector<int> pids;
    for (const platform::ProcessEntry& entry : platform::ListProcesses()) {
      if (entry.exe_path == worker && entry.parent_pid == getpid())
        pids.push_back(entry.pid);
    }
    return pids;
  }

  std::string WorkerLog() const {
    return qv_test::ReadTestFile(bench_.launcher_dir() / "qv_ferrow.log");
  }

  qv_test::LauncherBench bench_;
  RecordingDelegate delegate_;
  std::unique_ptr<TaskMgr> task_mgr_;
};

TEST_F(PatchE2ETest, TwoUpdatesAreDownloadedByTheWorkerAndAppliedInOrder) {
  MakeVersions();
  PublishUpdate("1.0.0", "1.0.1");
  PublishUpdate("1.0.1", "1.0.2");

  // The player's installation: 1.0.0, fully downloaded once.
  const fs::path game = GetGameDir();
  fs::copy(Version("1.0.0"), game, fs::copy_options::recursive);
  MarkFullPackageFinished();
  ASSERT_EQ(NeedPatches, QueryInstallState());
  EXPECT_EQ((std::vector<std::string>{"1.0.1", "1.0.2"}), GetPendingPatchVersions(false));

  // A worker of another game install on this machine runs throughout.
  const fs::path other_install = bench_.temp_dir() / "other_install";
  fs::create_directories(other_install);
  fs::copy_file("/bin/sleep", other_install / "QVFerrow");
  platform::Process others_worker =
      platform::LaunchProcess({(other_install / "QVFerrow").string(), "600"}, {});
  ASSERT_TRUE(others_worker.IsValid());

  task_mgr_ = std::make_unique<TaskMgr>(&delegate_);
  task_mgr_->Start();
  ASSERT_TRUE(task_mgr_->current_task());
  const bool ended = RunUntil([&] {
    return delegate_.Has("RefreshStartButton") || delegate_.Has("OfferDownloadRetry") ||
           delegate_.Has("ReportLaunchFailure 1 QVFerrow进程已退出！");
  });
  // The worker was ended before applying; the other install's was left alone.
  EXPECT_TRUE(OwnWorkers().empty());
  int code = -1;
  EXPECT_EQ(platform::TerminationStatus::kStillRunning, others_worker.GetTerminationStatus(&code));
  others_worker.Terminate(0, true);
  ASSERT_TRUE(ended) << WorkerLog();
  ASSERT_TRUE(delegate_.Has("SetProgressText 下载完成")) << WorkerLog();

  // Download in the bar's first half; the two files in the second, in order.
  EXPECT_TRUE(delegate_.Has("SetProgressRange 0.00 0.50"));
  auto at = [&](const std::string& line) {
    return std::find(delegate_.calls.begin(), delegate_.calls.end(), line) -
           delegate_.calls.begin();
  };
  EXPECT_LT(at("SetProgressText 下载完成"), at("SetProgressRange 0.50 0.75"));
  EXPECT_LT(at("SetProgressRange 0.50 0.75"), at("SetProgressText 更新完成patch1.0.1.tw2"));
  EXPECT_LT(at("SetProgressText 更新完成patch1.0.1.tw2"), at("SetProgressRange 0.75 1.00"));
  EXPECT_LT(at("SetProgressRange 0.75 1.00"), at("SetProgressText 更新完成patch1.0.2.tw2"));
  EXPECT_EQ(0u, delegate_.Count("ReportLaunchFailure"));
  // One download job for both files.
  EXPECT_NE(std::string::npos, WorkerLog().find("\"filepath\":\"patch1.0.2.tw2\""));

  EXPECT_EQ(Ready, QueryInstallState());
  EXPECT_EQ("1.0.2", GetInstalledVersion(false).ToString());
  Files installed = qv_test::ReadTree(game);
  // The downloaded update files stay where the worker put them.
  EXPECT_EQ(qv_test::ReadTestFile(bench_.tree_dir() / "content/patch/patch1.0.1.tw2"),
            installed["download/patch1.0.1.tw2"]);
  EXPECT_EQ(qv_test::ReadTestFile(bench_.tree_dir() / "content/patch/patch1.0.2.tw2"),
            installed["download/patch1.0.2.tw2"]);
  installed.erase("download/patch1.0.1.tw2");
  installed.erase("download/patch1.0.2.tw2");
  EXPECT_TRUE(installed == qv_test::ReadTree(Version("1.0.2")))
      << "the patched game differs from 1.0.2";

  // The rewritten starter still runs, and starts 1.0.2.
  platform::Process started = platform::LaunchProcess({(game / "launch.exe").string()}, {});
  ASSERT_TRUE(started.IsValid() && started.WaitForExitWithTimeout(30s, &code));
  EXPECT_EQ(0, code);
  EXPECT_EQ("Ardune3 1.0.2 started\n", qv_test::ReadTestFile(game / "launch_report.txt"));
}

}  // namespace
