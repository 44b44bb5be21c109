// A full download end to end without a window: a demo game published into a
// tree served by the local content server, and the task manager (with a
// recording delegate in place of the main window) driving the real QVFerrow
// and its engine until the game directory is complete, state.data says
// "Finish" and the completion watch asks for the start button's refresh.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "install/install_state.h"
#include "launcher/ferrow_download_task_base.h"
#include "launcher/task_mgr.h"
#include "platform/process.h"
#include "tests/support/launcher_bench.h"
#include "tests/support/test_util.h"
#include "tests/tasks/recording_delegate.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class FullPackageE2ETest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bench_.Start({})); }
  void TearDown() override { task_mgr_.reset(); }

  bool RunUntil(const std::function<bool()>& done) {
    // Ticks between the slices stand in for the main window's frame timeline.
    return bench_.RunUntil(done, 120s, 60ms, [this] {
      if (task_mgr_)
        task_mgr_->Tick();
    });
  }

  qv_test::LauncherBench bench_;
  RecordingDelegate delegate_;
  std::unique_ptr<TaskMgr> task_mgr_;
};

TEST_F(FullPackageE2ETest, TheWholeGameIsDownloadedAndTheWatchMovesOn) {
  const fs::path demo = bench_.temp_dir() / "demo";
  ASSERT_TRUE(qv_test::RunTool({"/usr/bin/python3",
                                std::string(QV_SOURCE_DIR) + "/tools/demo_game/make_demo_game.py",
                                "--out", demo.string(), "--version", "1.0.0", "--files", "60",
                                "--size-mb", "12", "--seed", "7"}));
  ASSERT_TRUE(qv_test::RunTool({(fs::path(QV_LAUNCHER_DIR) / "qvpublish").string(), "--game",
                                demo.string(), "--out", bench_.tree_dir().string(), "--content-url",
                                bench_.server().HttpsUrl("/content"), "--kind", "6"}));

  ASSERT_EQ(NeedFullPackage, QueryInstallState());
  task_mgr_ = std::make_unique<TaskMgr>(&delegate_);
  task_mgr_->Start();
  ASSERT_TRUE(RunUntil([&] {
    return delegate_.Has("RefreshStartButton") || delegate_.Has("OfferDownloadRetry");
  })) << qv_test::ReadTestFile(bench_.launcher_dir() / "qv_ferrow.log");

  EXPECT_TRUE(delegate_.Has("SetProgressText 正在校验本地文件，请稍等"));
  EXPECT_TRUE(delegate_.Has("SetProgressText 全部下载完成"));
  EXPECT_FALSE(delegate_.Has("OfferDownloadRetry"));
  EXPECT_EQ("Finish", qv_test::ReadTestFile(bench_.launcher_dir() / "state.data"));
  EXPECT_EQ(Ready, QueryInstallState());
  EXPECT_TRUE(qv_test::ReadTree(GetGameDir()) == qv_test::ReadTree(demo))
      << "the downloaded game differs from the published one";
  EXPECT_EQ("1.0.0", task_mgr_->current_task()->last_progress().version);
}

}  // namespace
