// A full download end to end without a window: a demo game published into a
// tree served by the local content server, and the task manager (with a
// recording delegate in place of the main window) driving the real QVFerrow
// and its engine until the game directory is complete, state.data says
// "Finish" and the completion watch asks for the start button's refresh.

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "base/command_line.h"
#include "base/message_loop.h"
#include "launcher/ferrow_download_task_base.h"
#include "launcher/launcher_process.h"
#include "launcher/task_mgr.h"
#include "platform/process.h"
#include "qv_post_log/telemetry_sender.h"
#include "tests/support/content_server_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"
#include "tests/tasks/recording_delegate.h"
#include "utils/install_state.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FullPackageE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    launcher_dir_ = temp_.path() / "launcher";
    tree_dir_ = temp_.path() / "tree";
    fs::create_directories(launcher_dir_);
    fs::create_directories(tree_dir_);
    server_ = std::make_unique<qv_test::ContentServer>(tree_dir_);
    ASSERT_TRUE(server_->Start());
    setenv("QV_DEPLOYMENT_FILE", server_->deployment_file().c_str(), 1);
    setenv("XDG_DATA_HOME", (temp_.path() / "data_home").c_str(), 1);
    // The worker works in the launcher directory, as when the launcher runs.
    fs::current_path(launcher_dir_);

    qv_post_log::TelemetrySender::Options options;
    options.endpoint = "http://127.0.0.1:1/telemetry";
    options.log_file = "";
    sender_ = std::make_unique<qv_post_log::TelemetrySender>(options);
    qv_post_log::TelemetrySender::SetDefaultForTesting(sender_.get());
    SetLauncherDirForTesting(launcher_dir_);
    ResetInstallStateForTesting();
    qv_test::SetProcessSwitches({});

    fs::path worker = launcher_dir_ / "QVFerrow";
    qv_test::WriteTestFile(worker, "#!/bin/sh\nexec '" +
                                       (fs::path(QV_LAUNCHER_DIR) / "QVFerrow").string() + "' \"$@\"\n");
    fs::permissions(worker, fs::perms::owner_all);
    ui_loop_ = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
    launcher_process_ = std::make_unique<LauncherProcess>();
  }

  void TearDown() override {
    task_mgr_.reset();
    launcher_process_.reset();
    ui_loop_->RunUntilIdle();
    ui_loop_.reset();
    qv_post_log::WaitForPendingTelemetry(base::TimeDelta(3000));
    qv_post_log::TelemetrySender::SetDefaultForTesting(nullptr);
    ResetInstallStateForTesting();
    base::CommandLine::Reset();
    fs::current_path(old_cwd_);
    server_.reset();
    unsetenv("QV_DEPLOYMENT_FILE");
    unsetenv("XDG_DATA_HOME");
  }

  bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      ui_loop_->task_runner()->PostDelayedTask([] { base::MessageLoop::current()->Quit(); }, 60ms);
      ui_loop_->Run();
      if (task_mgr_)
        task_mgr_->Tick();  // the main window's frame timeline
    }
    return done();
  }

  qv_test::ScopedTempDir temp_;
  fs::path old_cwd_, launcher_dir_, tree_dir_;
  std::unique_ptr<qv_test::ContentServer> server_;
  std::unique_ptr<qv_post_log::TelemetrySender> sender_;
  std::unique_ptr<base::MessageLoop> ui_loop_;
  std::unique_ptr<LauncherProcess> launcher_process_;
  RecordingDelegate delegate_;
  std::unique_ptr<TaskMgr> task_mgr_;
};

TEST_F(FullPackageE2ETest, TheWholeGameIsDownloadedAndTheWatchMovesOn) {
  const fs::path demo = temp_.path() / "demo";
  ASSERT_TRUE(qv_test::RunTool({"/usr/bin/python3",
                                std::string(QV_SOURCE_DIR) + "/tools/demo_game/make_demo_game.py",
                                "--out", demo.string(), "--version", "1.0.0", "--files", "60",
                                "--size-mb", "12", "--seed", "7"}));
  ASSERT_TRUE(qv_test::RunTool({(fs::path(QV_LAUNCHER_DIR) / "qvpublish").string(), "--game",
                                demo.string(), "--out", tree_dir_.string(), "--content-url",
                                server_->HttpsUrl("/content"), "--kind", "6"}));

  ASSERT_EQ(NeedFullPackage, QueryInstallState());
  task_mgr_ = std::make_unique<TaskMgr>(&delegate_);
  task_mgr_->Start();
  ASSERT_TRUE(RunUntil([&] {
    return delegate_.Has("RefreshStartButton") || delegate_.Has("OfferDownloadRetry");
  })) << qv_test::ReadTestFile(launcher_dir_ / "qv_ferrow.log");

  EXPECT_TRUE(delegate_.Has("SetProgressText 正在校验本地文件，请稍等"));
  EXPECT_TRUE(delegate_.Has("SetProgressText 全部下载完成"));
  EXPECT_FALSE(delegate_.Has("OfferDownloadRetry"));
  EXPECT_EQ("Finish", qv_test::ReadTestFile(launcher_dir_ / "state.data"));
  EXPECT_EQ(Ready, QueryInstallState());
  EXPECT_TRUE(qv_test::ReadTree(GetGameDir()) == qv_test::ReadTree(demo))
      << "the downloaded game differs from the published one";
  EXPECT_EQ("1.0.0", task_mgr_->current_task()->last_progress().version);
}

}  // namespace
