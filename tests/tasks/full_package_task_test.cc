// The full-package task's reactions to the worker's reports, on a default
// loop with a recording delegate in place of the main window and a local
// telemetry sink. No worker runs here (there is no LauncherProcess), so the
// reports are handed to the task directly.

#include "launcher/ferrow_download_task_qv_kaldor.h"
#include "launcher/task_mgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/command_line.h"
#include "base/message_loop.h"
#include "install/install_state.h"
#include "ipc_protocol/download_progress.h"
#include "tests/support/local_http_server.h"
#include "tests/support/report_sink.h"
#include "tests/support/test_util.h"
#include "tests/tasks/recording_delegate.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

IPC::DownloadProgress Progress(float progress,
                               int speed,
                               float seconds,
                               int64_t done = 0,
                               int64_t total = 0) {
  IPC::DownloadProgress p;
  p.progress = progress;
  p.speed_mb = speed;
  p.rest_seconds = seconds;
  p.bytes_done = done;
  p.total_bytes = total;
  return p;
}

TEST(FullPackageTextTest, ProgressLines) {
  struct Case {
    IPC::DownloadProgress progress;
    int limit;
    bool repair;
    std::string text;
  } cases[] = {
      {Progress(0.5f, -1, 0), 0, false, ""},
      {Progress(0.5f, -1, 90), 0, false, "正在校验本地文件 50% 预计剩余时间：1分钟"},
      {Progress(0.25f, -1, 42.7f), 0, false, "正在校验本地文件 25% 预计剩余时间：42秒"},
      {Progress(0.5f, -1, 90), 2, true, "正在校验本地文件 50% 预计剩余时间：1分钟"},
      {Progress(0.5f, 3, 45), 2, false,
       "正在下载文件 50%（3MB/s） 预计剩余时间：45秒 当前限速 (2MB/s)"},
      {Progress(0.5f, 3, 45), 2, true,
       "正在修复文件 50%（3MB/s） 预计剩余时间：45秒 当前限速 (2MB/s)"},
      {Progress(0.999f, 12, 0), 0, false, "正在下载文件 99%（12MB/s）"},
      {Progress(0.1f, 1, 60), 0, false, "正在下载文件 10%（1MB/s） 预计剩余时间：60秒"},
      {Progress(0.1f, 1, 61), 0, true, "正在修复文件 10%（1MB/s） 预计剩余时间：1分钟"},
      {Progress(0.1f, 1, 3599), 0, false, "正在下载文件 10%（1MB/s） 预计剩余时间：59分钟"},
      // Whatever floats the worker sends, the line stays sane.
      {Progress(std::nanf(""), 1, std::nanf("")), 0, false, "正在下载文件 0%（1MB/s）"},
      {Progress(7.5f, 1, -1e30f), 0, false, "正在下载文件 100%（1MB/s）"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.text, FerrowDownloadTaskQvKaldor::ProgressText(c.progress, c.limit, c.repair));
}

class FullPackageTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sink_.started());
    telemetry_ = std::make_unique<qv_test::ScopedTestTelemetry>(sink_.Url("/telemetry"));
    SetLauncherDirForTesting(temp_.path());
    ResetInstallStateForTesting();
    SetSwitches({});
  }
  void TearDown() override {
    telemetry_.reset();
    ResetInstallStateForTesting();
    base::CommandLine::Reset();
  }
  static void SetSwitches(std::vector<std::string> switches) {
    qv_test::SetProcessSwitches(std::move(switches));
  }
  // The op codes and "progress" values the sink received, sorted: each event
  // travels on a thread of its own, so arrival order is not posting order.
  std::vector<std::string> Events(size_t count) {
    EXPECT_TRUE(sink_.WaitForRequests(count, base::TimeDelta(10000)));
    std::vector<std::string> events;
    for (const auto& request : sink_.Requests()) {
      std::string body = request.body;
      auto field = [&](const std::string& key) -> std::string {
        size_t at = body.find("\"" + key + "\":");
        if (at == std::string::npos)
          return "-";
        at = body.find_first_not_of(" \t", at + key.size() + 3);
        size_t end = body.find_first_of(",\n}", at);
        return body.substr(at, end - at);
      };
      events.push_back(field("op_code") + " " + field("progress"));
    }
    std::sort(events.begin(), events.end());
    return events;
  }

  base::MessageLoop loop_;
  qv_test::ScopedTempDir temp_;
  qv_test::ReportSink sink_;
  std::unique_ptr<qv_test::ScopedTestTelemetry> telemetry_;
  RecordingDelegate delegate_;
};

TEST_F(FullPackageTaskTest, ProgressTelemetryAtEveryNewTenth) {
  FerrowDownloadTaskQvKaldor task(&delegate_);
  task.Start();
  EXPECT_TRUE(delegate_.Has("SetStartButton 下载完整包 disabled skin_btn_start_download"));
  const int64_t total = 1000;
  for (int64_t done : {0, 150, 300, 305, 309, 310, 999, 1000, 1000})
    task.OnFerrowDownloadProgressInfo(Progress(done / 1000.0f, 2, 30, done, total));
  // The local check phase posts nothing.
  task.OnFerrowDownloadProgressInfo(Progress(0.95f, -1, 30, 950, total));
  task.Stop();
  EXPECT_EQ((std::vector<std::string>{
                "\"fullbag_download_complete\" 100",
                "\"fullbag_download_progress\" -",  // 0 % carries no progress field
                "\"fullbag_download_progress\" 30", "\"fullbag_download_quit\" 95",
                "\"fullbag_download_start\" -",  // first start: no progress yet
            }),
            Events(5));
  EXPECT_TRUE(delegate_.Has("SetProgressText 已暂停"));
}

TEST_F(FullPackageTaskTest, StopBeforeAnyProgressPostsNoProgress) {
  FerrowDownloadTaskQvKaldor task(&delegate_);
  task.Start();
  task.Stop();
  EXPECT_EQ(
      (std::vector<std::string>{"\"fullbag_download_quit\" -", "\"fullbag_download_start\" -"}),
      Events(2));
}

TEST_F(FullPackageTaskTest, OutputsAndFinishes) {
  FerrowDownloadTaskQvKaldor task(&delegate_);
  task.Start();
  task.OnFerrowDownloadOutputInfo(3, u"qv4fix-1.2.3");
  EXPECT_EQ("1.2.3", task.last_progress().version);
  task.OnFerrowDownloadOutputInfo(0, u"__DOWNLOAD_LOCAL_CHECK__");
  task.OnFerrowDownloadFinishInfo(2, u"data/a.pak");
  EXPECT_TRUE(delegate_.Has("SetProgressTextLater 50 正在校验本地文件，请稍等"));
  task.OnFerrowDownloadOutputInfo(0, u"__DOWNLOAD_REQUEST_START__");
  EXPECT_TRUE(delegate_.Has("SetProgressText 校验本地文件完成"));
  task.OnFerrowDownloadOutputInfo(2, u"bad json");
  EXPECT_TRUE(delegate_.Has("SetProgressText 程序出错了，请重试：bad json"));
  // The worker waits for the servers' lists: the line says so, no event.
  task.OnFerrowDownloadOutputInfo(4, u"cannot fetch https://h/l: HTTP 503; trying again in 2 s");
  EXPECT_TRUE(delegate_.Has(
      "SetProgressText 正在重试：cannot fetch https://h/l: HTTP 503; trying again in 2 s"));
  task.OnFerrowDownloadFinishInfo(3, u"x.pak: 404");
  EXPECT_TRUE(delegate_.Has("SetProgressText 下载失败 x.pak: 404"));
  task.OnFerrowDownloadFinishInfo(1, u"2 files failed");
  EXPECT_TRUE(delegate_.Has("SetStartButton 下载失败 enabled skin_btn_start_install"));
  EXPECT_TRUE(delegate_.Has("OfferDownloadRetry"));
  EXPECT_FALSE(IsFullPackageFinished());
  task.OnFerrowDownloadFinishInfo(0, u"");
  EXPECT_TRUE(delegate_.Has("SetProgressText 全部下载完成"));
  EXPECT_TRUE(delegate_.Has("ShowFullPackagePanel 0"));
  EXPECT_TRUE(IsFullPackageFinished());
  EXPECT_TRUE(task.finished());
  EXPECT_EQ((std::vector<std::string>{"\"download_failed2\" -", "\"finish_failed\" -",
                                      "\"finish_failed2\" -", "\"fullbag_download_start\" -"}),
            Events(4));
}

TEST_F(FullPackageTaskTest, RepairWordingAndTheCompletionWatch) {
  SetSwitches({"--is_repair_fullbag"});
  fs::path game = GetGameDir();
  qv_test::WriteTestFile(game / "launch.exe", "#!/bin/sh\n");
  qv_test::WriteTestFile(game / "update.ini", "[Setting]\nVersion=1.0.0\n");
  FerrowDownloadTaskQvKaldor task(&delegate_);
  task.Start();
  task.OnFerrowDownloadProgressInfo(Progress(0.5f, 3, 45, 5, 10));
  EXPECT_TRUE(delegate_.Has("SetProgressText 正在修复文件 50%（3MB/s） 预计剩余时间：45秒"));
  EXPECT_EQ(NeedFullPackage, QueryInstallState());
  task.OnFerrowDownloadFinishInfo(0, u"");
  EXPECT_TRUE(delegate_.Has("SetProgressText 全部修复完成"));
  // Repair mode ends with the completion: the next tick sees the game ready.
  EXPECT_EQ(0u, delegate_.Count("RefreshStartButton"));
  task.OnTick();
  EXPECT_EQ(1u, delegate_.Count("RefreshStartButton"));
  EXPECT_FALSE(task.finished());
  task.OnTick();
  EXPECT_EQ(1u, delegate_.Count("RefreshStartButton"));
}

// A repair replaces the installed game's files one by one, update.ini among
// them: only a run the worker reported complete leaves the game ready for the
// next start; any other end leaves it needing the download, never a game
// that starts half old, half new.
TEST_F(FullPackageTaskTest, OnlyAFinishedRepairLeavesTheGameReady) {
  const struct Case {
    const char* name;
    std::function<void(FerrowDownloadTaskQvKaldor&)> end;
    InstallState next_start;
  } cases[] = {
      {"stopped by the player", [](FerrowDownloadTaskQvKaldor& task) { task.Stop(); },
       NeedFullPackage},
      {"failed",
       [](FerrowDownloadTaskQvKaldor& task) {
         task.OnFerrowDownloadFinishInfo(1, u"1 file failed");
       },
       NeedFullPackage},
      // The launcher (or the machine) went away mid-run: no report at all.
      {"cut off", [](FerrowDownloadTaskQvKaldor&) {}, NeedFullPackage},
      {"finished",
       [](FerrowDownloadTaskQvKaldor& task) { task.OnFerrowDownloadFinishInfo(0, u""); }, Ready},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetInstallStateForTesting();
    SetSwitches({});
    const fs::path game = GetGameDir();
    qv_test::WriteTestFile(game / "launch.exe", "#!/bin/sh\n");
    qv_test::WriteTestFile(game / "update.ini", "[Setting]\nVersion=1.0.0\n");
    MarkFullPackageFinished();
    ASSERT_EQ(Ready, QueryInstallState());

    SetSwitches({"--is_repair_fullbag"});
    {
      FerrowDownloadTaskQvKaldor task(&delegate_);
      task.Start();
      // The worker has already put the new version's update.ini in place.
      qv_test::WriteTestFile(game / "update.ini", "[Setting]\nVersion=1.0.1\n");
      c.end(task);
    }

    // The next start of the launcher, without the repair switch.
    SetSwitches({});
    ResetInstallStateForTesting();
    EXPECT_EQ(c.next_start, QueryInstallState());
  }
}

TEST_F(FullPackageTaskTest, WatchGivesUpAfterSixtyTicks) {
  FerrowDownloadTaskQvKaldor task(&delegate_);
  task.Start();
  task.OnFerrowDownloadFinishInfo(0, u"");  // but nothing was installed
  for (int tick = 0; tick < 59; ++tick)
    task.OnTick();
  EXPECT_EQ(0u, delegate_.Count("RefreshStartButton"));
  task.OnTick();
  EXPECT_TRUE(delegate_.Has("SetProgressText 安装失败，请重试"));
  EXPECT_EQ(1u, delegate_.Count("RefreshStartButton"));
  EXPECT_FALSE(task.finished());
}

}  // namespace

namespace {

TEST_F(FullPackageTaskTest, TaskManagerPicksTheTaskFromTheInstallState) {
  {
    TaskMgr ready_mgr(&delegate_);
    fs::path game = GetGameDir();
    qv_test::WriteTestFile(game / "launch.exe", "#!/bin/sh\n");
    qv_test::WriteTestFile(game / "update.ini", "[Setting]\nVersion=1.0.0\n");
    MarkFullPackageFinished();
    ready_mgr.Start();
    EXPECT_EQ(nullptr, ready_mgr.current_task());
    EXPECT_EQ("", ready_mgr.GetCancelPrompt());
  }
  fs::remove(GetLauncherDir() / "state.data");
  TaskMgr mgr(&delegate_);
  mgr.Start();
  ASSERT_NE(nullptr, mgr.current_task());
  EXPECT_EQ(FerrowDownloadTaskBase::kFullPackageTask, mgr.current_task()->type());
  EXPECT_EQ("预计还有%d分钟下载完成，确定要取消下载吗？", mgr.GetCancelPrompt());
  mgr.Start();  // a new task each time in this state
  EXPECT_EQ(2u, delegate_.Count("SetStartButton 下载完整包 disabled"));
  mgr.Stop();
  EXPECT_FALSE(mgr.current_task()->running());
  Events(3);  // two starts and one quit: a replaced task is not stopped
}

}  // namespace
