// The download task's restart policy with real worker processes that the
// test kills. The "worker" is the hosting test child, placed as QVFerrow in
// a launcher directory of the test's own.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "base/command_line.h"
#include "base/message_loop.h"
#include "install/install_state.h"
#include "launcher/ferrow_download_task_qv_kaldor.h"
#include "launcher/launcher_process.h"
#include "platform/process_iterator.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"
#include "tests/tasks/recording_delegate.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kStarted[] = "SetStartButton 下载完整包 disabled skin_btn_start_download";

class RestartPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLauncherDirForTesting(temp_.path());
    ResetInstallStateForTesting();
    ui_loop_ = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
    launcher_process_ = std::make_unique<LauncherProcess>();
  }
  void TearDown() override {
    task_.reset();
    launcher_process_.reset();
    ui_loop_->RunUntilIdle();
    ui_loop_.reset();
    ResetInstallStateForTesting();
  }

  void InstallWorker(const std::string& extra_switches) {
    fs::path script = temp_.path() / "QVFerrow";
    qv_test::WriteTestFile(script, "#!/bin/sh\nexec '" +
                                       (fs::path(QV_TEST_BINARY_DIR) / "hosting_test_child").string() +
                                       "' " + extra_switches + " \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return qv_test::RunLoopUntil(ui_loop_.get(), done, limit);
  }

  // Waits for this test's one running worker and kills it. (Other test runs
  // on the machine may have workers of the same name: only our children
  // count.)
  void KillWorker() {
    std::vector<int> pids;
    ASSERT_TRUE(RunUntil([&] {
      pids.clear();
      for (const platform::ProcessEntry& entry : platform::ListProcesses()) {
        if (entry.exe_name == "hosting_test_child" && entry.parent_pid == getpid())
          pids.push_back(entry.pid);
      }
      return pids.size() == 1;
    })) << pids.size() << " workers";
    kill(pids[0], SIGKILL);
  }

  qv_test::ScopedTempDir temp_;
  qv_test::ScopedTestTelemetry telemetry_;
  std::unique_ptr<base::MessageLoop> ui_loop_;
  std::unique_ptr<LauncherProcess> launcher_process_;
  RecordingDelegate delegate_;
  std::unique_ptr<FerrowDownloadTaskQvKaldor> task_;
};

TEST_F(RestartPolicyTest, RestartsSwitchesTheMethodAndGivesUpAtTheFifthDeath) {
  InstallWorker("");
  task_ = std::make_unique<FerrowDownloadTaskQvKaldor>(&delegate_);
  task_->Start();
  for (int death = 1; death <= 4; ++death) {
    SCOPED_TRACE("death " + std::to_string(death));
    KillWorker();
    ASSERT_TRUE(RunUntil([&] { return delegate_.Count(kStarted) == static_cast<size_t>(death + 1); }));
    EXPECT_EQ(death, task_->restart_count());
    // Same method for the first two restarts; switched at the third and fourth.
    EXPECT_EQ(death <= 2 ? 0u : static_cast<size_t>(death - 2), delegate_.Count("SetNewDownloadMethod"));
  }
  EXPECT_TRUE(HasCdnFlag() == false);  // switched twice: back to the new method
  KillWorker();
  ASSERT_TRUE(RunUntil([&] { return delegate_.Has("ReportLaunchFailure 1 QVFerrow进程已退出！"); }));
  EXPECT_EQ(3u, delegate_.Count("SetNewDownloadMethod"));
  EXPECT_TRUE(HasCdnFlag());
  EXPECT_TRUE(delegate_.Has("RefreshStartButton"));
  EXPECT_EQ(0, task_->restart_count());
  EXPECT_FALSE(task_->running());

  // The next start counts from 0 again.
  task_->Start();
  KillWorker();
  ASSERT_TRUE(RunUntil([&] { return task_->restart_count() == 1; }));
}

TEST_F(RestartPolicyTest, DeathAfterStopIsIgnored) {
  InstallWorker("");
  task_ = std::make_unique<FerrowDownloadTaskQvKaldor>(&delegate_);
  task_->Start();
  task_->Stop();
  KillWorker();
  RunUntil([] { return false; }, 1500ms);
  EXPECT_EQ(1u, delegate_.Count(kStarted));
  EXPECT_EQ(0, task_->restart_count());
}

TEST_F(RestartPolicyTest, UnreadableProgressEndsTheWorkerAndRestartsIt) {
  // Every worker sends a progress report too short to read on route 1 (each
  // new worker's first route).
  InstallWorker("--send-short-progress=1");
  task_ = std::make_unique<FerrowDownloadTaskQvKaldor>(&delegate_);
  task_->Start();
  ASSERT_TRUE(RunUntil([&] { return delegate_.Has("ReportLaunchFailure 1 QVFerrow进程已退出！"); }));
  EXPECT_EQ(5u, delegate_.Count(kStarted));
}

}  // namespace
