// The patch task: its window texts, the application of the downloaded
// update files on the patch thread (progress ranges, stop at the first
// failure, the state afterwards, every window call forwarded to the UI
// thread in order), a task destroyed while its patch thread works, and the
// road through a stand-in worker: start request, download reports, the
// worker ended, the files applied.
//
// The game is a small installed one (launch.exe, update.ini with the patch
// list's address, state.data) in a launcher directory of the test's own;
// the patch list comes from a local HTTP server. Each update file replaces
// update.ini with the next version, overwrites a few bytes of data/a.bin and
// adds data/new/<version>.txt.

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <thread>

#include "base/command_line.h"
#include "base/message_loop.h"
#include "base/strings/string_util.h"
#include "install/install_state.h"
#include "ipc_protocol/download_progress.h"
#include "launcher/ferrow_download_task_patch_bag.h"
#include "launcher/launcher_process.h"
#include "launcher/task_mgr.h"
#include "platform/process.h"
#include "platform/process_iterator.h"
#include "tests/patching/held_http_server.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"
#include "tests/tasks/recording_delegate.h"
#include "update_file/update_file_format.h"
#include "update_file/update_file_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qv_test::WriteTestFile;

constexpr char kDataFile[] = "abcdefghijklmnopqrst";
constexpr char kWorkerBinary[] = "patch_test_worker";

// Records like RecordingDelegate (SetProgress with its lead as well) and
// counts the calls that arrive on any thread but the UI thread.
class UiThreadDelegate : public RecordingDelegate {
 public:
  UiThreadDelegate() : ui_thread_(std::this_thread::get_id()) {}

  void RefreshStartButton() override {
    Check();
    RecordingDelegate::RefreshStartButton();
  }
  void SetProgress(float target, bool animate, float lead) override {
    Check();
    Record(base::StringPrintf("SetProgress %.2f %d %.2f", target, animate, lead));
  }
  void SetProgressText(const std::string& text) override {
    Check();
    RecordingDelegate::SetProgressText(text);
  }
  void StartProgressCreep(int n) override {
    Check();
    RecordingDelegate::StartProgressCreep(n);
  }
  void SetProgressRange(float from, float to) override {
    Check();
    RecordingDelegate::SetProgressRange(from, to);
  }
  void ReportLaunchFailure(int code, const std::string& message) override {
    Check();
    RecordingDelegate::ReportLaunchFailure(code, message);
  }

  // The calls that move the bar or end the run, in order.
  std::vector<std::string> BarCalls() const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      for (const char* prefix : {"SetProgressRange", "SetProgress ", "StartProgressCreep",
                                 "ReportLaunchFailure", "RefreshStartButton"}) {
        if (call.rfind(prefix, 0) == 0)
          out.push_back(call);
      }
    }
    return out;
  }

  int off_thread_calls() const { return off_thread_calls_.load(); }

 private:
  void Check() {
    if (std::this_thread::get_id() != ui_thread_)
      ++off_thread_calls_;
  }

  const std::thread::id ui_thread_;
  std::atomic<int> off_thread_calls_{0};
};

class PatchTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLauncherDirForTesting(temp_.path());
    ResetInstallStateForTesting();
    qv_test::SetProcessSwitches({"--open_patch_module"});
    ui_loop_ = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
    delegate_ = std::make_unique<UiThreadDelegate>();

    game_ = GetGameDir();
    MarkFullPackageFinished();
    WriteTestFile(game_ / "launch.exe", "#!/bin/sh\n");
    WriteTestFile(game_ / "data" / "a.bin", kDataFile);
    ASSERT_TRUE(list_server_.Start());
    WriteTestFile(game_ / "update.ini", UpdateIni("1.0.0"));
  }

  void TearDown() override {
    task_mgr_.reset();
    task_.reset();
    launcher_process_.reset();
    ui_loop_->RunUntilIdle();
    ui_loop_.reset();
    ResetInstallStateForTesting();
    base::CommandLine::Reset();
  }

  std::string UpdateIni(const std::string& version) const {
    return "[Setting]\nVersion=" + version + "\nUpdateURL=" + list_server_.Url("/list.txt") + "\n";
  }

  void WritePatchList(const std::string& text) { WriteTestFile(server_dir_.path() / "list.txt", text); }

  // Public: the case table's lambdas call these through a PatchTaskTest*.
 public:
  void RemovePatchList() { fs::remove(server_dir_.path() / "list.txt"); }

  // The update file that brings `version`, stamped with `stamp_of`'s version,
  // into `dir` (the game's download folder unless given).
  void WriteUpdateFile(const std::string& version, const std::string& stamp_of = "",
                       fs::path dir = fs::path()) {
    if (dir.empty())
      dir = GetPatchDownloadDir();
    fs::create_directories(dir);
    UpdateFileWriter writer;
    ASSERT_TRUE(writer.Open((dir / ("patch" + version + ".tw2")).string(),
                            PackPatchVersion(stamp_of.empty() ? version : stamp_of)));
    ASSERT_TRUE(writer.AddAddSection("/update.ini", UpdateIni(version)));
    // Each version writes its last digit at its own place of data/a.bin.
    const std::string digit = version.substr(version.size() - 1);
    const uint32_t at = std::isdigit(static_cast<unsigned char>(version.back())) ? version.back() - '0' : 0;
    const UpdateEdit edit{at, digit};
    ASSERT_TRUE(writer.AddModifySection("data/a.bin", 20, {&edit, 1}));
    ASSERT_TRUE(writer.AddAddSection("/data/new/" + version + ".txt", version));
    ASSERT_TRUE(writer.Finish());
  }

 protected:

  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return qv_test::RunLoopUntil(ui_loop_.get(), done, limit);
  }

  // Hands the task the worker's "all downloaded" report and waits for the
  // run to end and its window calls to arrive.
  void FinishDownloadAndApply() {
    task_->OnFerrowDownloadFinishInfo(0, u"");
    ASSERT_TRUE(RunUntil([&] { return !task_->applying(); }));
    ui_loop_->RunUntilIdle();
  }

  // The stand-in worker as "QVFerrow" in the launcher directory.
  void InstallWorker(const std::string& switches) {
    fs::path script = temp_.path() / "QVFerrow";
    WriteTestFile(script, "#!/bin/sh\nexec '" +
                              (fs::path(QV_TEST_BINARY_DIR) / kWorkerBinary).string() + "' " +
                              switches + " \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    launcher_process_ = std::make_unique<LauncherProcess>();
  }

  std::vector<std::string> Recorded() const {
    std::vector<std::string> lines;
    std::ifstream in(record_);
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  std::vector<int> Workers() const { return platform::FindProcessesByExeName(kWorkerBinary); }

  qv_test::ScopedTempDir temp_;
  qv_test::ScopedTempDir server_dir_;
  qv_test::LocalHttpServer list_server_{server_dir_.path()};
  qv_test::ScopedTestTelemetry telemetry_;
  std::unique_ptr<base::MessageLoop> ui_loop_;
  std::unique_ptr<LauncherProcess> launcher_process_;
  std::unique_ptr<UiThreadDelegate> delegate_;
  std::unique_ptr<FerrowDownloadTaskPatchBag> task_;
  std::unique_ptr<TaskMgr> task_mgr_;
  fs::path game_;
  fs::path record_ = temp_.path() / "worker_record.txt";
};

IPC::DownloadProgress Progress(float progress, int speed, float seconds) {
  IPC::DownloadProgress p;
  p.progress = progress;
  p.speed_mb = speed;
  p.rest_seconds = seconds;
  p.bytes_done = 5;
  p.total_bytes = 10;
  return p;
}

TEST_F(PatchTaskTest, DownloadTexts) {
  task_ = std::make_unique<FerrowDownloadTaskPatchBag>(delegate_.get());
  EXPECT_EQ("预计还有%d分钟更新完成，确定要取消下载吗？", task_->GetCancelPrompt());
  task_->Start();
  EXPECT_EQ((std::vector<std::string>{"SetProgressRange 0.00 0.50",
                                      "SetStartButton 更新 disabled skin_btn_start_install",
                                      "SetProgressText "}),
            std::vector<std::string>(delegate_->calls.end() - 3, delegate_->calls.end()));

  struct Case {
    IPC::DownloadProgress progress;
    std::vector<std::string> calls;  // after ShowFullPackageProgress
  } cases[] = {
      // No speed-limit suffix, no repair wording, whatever the switches say.
      {Progress(0.5f, 3, 45),
       {"SetProgressText 正在下载文件 50%（3MB/s） 预计剩余时间：45秒", "SetProgress 0.50 1 0.10",
        "StartProgressCreep 10", "SetProgressTextLater 50 "}},
      {Progress(0, 2, 0),
       {"SetProgressText 正在下载文件 0%（2MB/s）", "StartProgressCreep 10",
        "SetProgressTextLater 50 "}},
      {Progress(0.25f, -1, 125), {"SetProgressText 正在校验本地文件 25% 预计剩余时间：2分钟", "SetProgress 0.25 1 0.10"}},
      // What the worker sent is clamped before it reaches the bar and the text.
      {Progress(std::nanf(""), 1, std::numeric_limits<float>::infinity()),
       {"SetProgressText 正在下载文件 0%（1MB/s）", "StartProgressCreep 10", "SetProgressTextLater 50 "}},
      {Progress(7.0f, 1, 1e30f),
       {base::StringPrintf("SetProgressText 正在下载文件 100%%（1MB/s） 预计剩余时间：%d分钟",
                           static_cast<int>(std::trunc(1e9f / 60))),
        "SetProgress 1.00 1 0.10",
        "StartProgressCreep 10", "SetProgressTextLater 50 "}},
  };
  qv_test::SetProcessSwitches({"--open_patch_module", "--is_repair_fullbag"});
  for (const Case& c : cases) {
    delegate_->calls.clear();
    task_->OnFerrowDownloadProgressInfo(c.progress);
    ASSERT_FALSE(delegate_->calls.empty());
    EXPECT_EQ("ShowFullPackageProgress 5/10 " + std::to_string(c.progress.speed_mb) + " ",
              delegate_->calls.front());
    EXPECT_EQ(c.calls, std::vector<std::string>(delegate_->calls.begin() + 1, delegate_->calls.end()));
  }

  // The version is shown as the worker names it.
  task_->OnFerrowDownloadOutputInfo(3, u"qv4fix-1.0.1");
  EXPECT_EQ("qv4fix-1.0.1", task_->last_progress().version);
  task_->OnFerrowDownloadOutputInfo(0, u"__DOWNLOAD_LOCAL_CHECK__");
  task_->OnFerrowDownloadFinishInfo(2, u"patch1.0.1.tw2");
  EXPECT_TRUE(delegate_->Has("SetProgressText 下载完成 patch1.0.1.tw2"));
  EXPECT_TRUE(delegate_->Has("SetProgressTextLater 50 正在校验本地文件，请稍等"));
  task_->OnFerrowDownloadFinishInfo(1, u"2 files failed");
  EXPECT_TRUE(delegate_->Has("SetProgressText 下载失败 2 files failed"));
  EXPECT_TRUE(delegate_->Has("SetStartButton 下载失败 enabled skin_btn_start_install"));
  EXPECT_TRUE(delegate_->Has("OfferDownloadRetry"));

  // Stop pauses the window but keeps the task running.
  delegate_->calls.clear();
  task_->Stop();
  EXPECT_EQ((std::vector<std::string>{"SetProgress 0.00 0 0.10",
                                      "SetStartButton 更新 enabled skin_btn_start_install",
                                      "SetProgressText 已暂停"}),
            delegate_->calls);
  EXPECT_TRUE(task_->running());
}

// One run of ApplyPatches over the versions the download fetched (the patch
// list when the task started) and the update files that were downloaded:
// what the bar does, which versions stay pending, what the game looks like
// afterwards. A failed run shows the failure and leaves the start button to
// the player instead of re-evaluating, which could start the old game.
TEST_F(PatchTaskTest, ApplyingTheDownloadedFiles) {
  struct Case {
    std::string name;
    std::string patch_list;
    std::function<void(PatchTaskTest*)> files;
    std::vector<std::string> bar_calls;
    std::vector<std::string> pending_after;
    InstallState state_after;
    std::string installed_after;
    std::string data_after;
    std::string failure_text;  // a SetProgressText the run must have shown
    // What happens between the start and the end of the download.
    std::function<void(PatchTaskTest*)> meanwhile = nullptr;
  };
  const auto two_files = [](PatchTaskTest* t) {
    t->WriteUpdateFile("1.0.1");
    t->WriteUpdateFile("1.0.2");
  };
  const std::vector<std::string> two_files_applied = {
      "SetProgressRange 0.50 0.75", "SetProgress 0.00 0 0.10", "SetProgress 0.00 1 0.40",
      "StartProgressCreep 300",     "SetProgress 0.50 0 0.10", "SetProgressRange 0.75 1.00",
      "SetProgress 0.00 0 0.10",    "SetProgress 0.50 1 0.90", "StartProgressCreep 300",
      "SetProgress 1.00 0 0.10",    "RefreshStartButton"};
  const Case cases[] = {
      {"two files, in list order, each in its half of the second half",
       "1.0.1 a\r\n# 1.0.9 b\n\n   1.0.2   b  \n",
       two_files,
       two_files_applied,
       {},
       Ready,
       "1.0.2",
       "a12defghijklmnopqrst",
       "更新完成patch1.0.2.tw2"},
      {"a wrong version stamp stops the run; it and the later versions stay pending",
       "1.0.1 a\n1.0.2 b\n1.0.3 c\n",
       [](PatchTaskTest* t) {
         t->WriteUpdateFile("1.0.1");
         t->WriteUpdateFile("1.0.2", "1.0.3");
         t->WriteUpdateFile("1.0.3");
       },
       {"SetProgressRange 0.50 0.67", "SetProgress 0.00 0 0.10", "SetProgress 0.00 1 0.23",
        "StartProgressCreep 300", "SetProgress 0.33 0 0.10", "SetProgressRange 0.67 0.83",
        "SetProgress 0.00 0 0.10", "SetProgress 0.33 1 0.57", "StartProgressCreep 300",
        "ReportLaunchFailure 3 更新失败", "ReportLaunchFailure 3 更新失败"},
       {"1.0.2", "1.0.3"},
       NeedPatches,
       "1.0.1",
       "a1cdefghijklmnopqrst",
       "patch1.0.2.tw2 版本号不正确!"},
      {"a file the worker never delivered",
       "1.0.1 a\n",
       [](PatchTaskTest*) {},
       {"SetProgressRange 0.50 1.00", "SetProgress 0.00 0 0.10", "SetProgress 0.00 1 0.90",
        "StartProgressCreep 300", "ReportLaunchFailure 3 更新失败",
        "ReportLaunchFailure 3 更新失败", "ReportLaunchFailure 3 更新失败"},
       {"1.0.1"},
       NeedPatches,
       "1.0.0",
       kDataFile,
       "bzh open error"},
      // The patch list was out of reach when the download started: nothing
      // tells which of the files lying there belong to this game.
      {"not known what the download fetched",
       "1.0.0 a\n0.9 b\n",
       [](PatchTaskTest* t) { t->WriteUpdateFile("1.0.1"); },
       {"ReportLaunchFailure 3 更新失败"},
       {},
       Ready,
       "1.0.0",
       kDataFile,
       "无法确定要安装的更新"},
      {"the patch list gone by the time the files are applied",
       "1.0.1 a\n1.0.2 b\n",
       two_files,
       two_files_applied,
       {},
       Ready,
       "1.0.2",
       "a12defghijklmnopqrst",
       "更新完成patch1.0.2.tw2",
       [](PatchTaskTest* t) { t->RemovePatchList(); }},
      // A patch-list entry is a server's text; as part of a file name it
      // must not lead out of the download folder, here to an update file
      // planted beside the game.
      {"an entry that would name a file outside the download folder",
       "9.1/../../planted.* a\n",
       [](PatchTaskTest* t) {
         fs::create_directories(GetPatchDownloadDir() / "patch9.1");
         t->WriteUpdateFile("planted.*", "1.0.0", GetGameDir());
       },
       {"SetProgressRange 0.50 1.00", "SetProgress 0.00 0 0.10", "SetProgress 0.00 1 0.90",
        "StartProgressCreep 300", "ReportLaunchFailure 3 更新失败"},
       {"9.1/../../planted.*"},
       NeedPatches,
       "1.0.0",
       kDataFile,
       "patch9.1/../../planted.*.tw2 不是合法的更新文件名"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(game_ / "download");
    fs::remove_all(game_ / "data" / "new");
    WriteTestFile(game_ / "data" / "a.bin", kDataFile);
    WriteTestFile(game_ / "update.ini", UpdateIni("1.0.0"));
    WritePatchList(c.patch_list);
    c.files(this);
    ResetInstallStateForTesting();
    qv_test::SetProcessSwitches({"--open_patch_module"});
    task_ = std::make_unique<FerrowDownloadTaskPatchBag>(delegate_.get());
    task_->Start();
    if (c.meanwhile)
      c.meanwhile(this);
    delegate_->calls.clear();
    FinishDownloadAndApply();

    EXPECT_EQ(c.bar_calls, delegate_->BarCalls());
    EXPECT_EQ(delegate_->Has("ReportLaunchFailure 3 更新失败")
                  ? "SetStartButton 更新 enabled skin_btn_start_install"
                  : "RefreshStartButton",
              delegate_->calls.back());
    EXPECT_EQ(0, delegate_->off_thread_calls());
    if (!c.failure_text.empty()) {
      EXPECT_TRUE(delegate_->Has("SetProgressText " + c.failure_text));
    }
    EXPECT_EQ(c.pending_after, GetPendingPatchVersions(false));
    EXPECT_EQ(c.state_after, QueryInstallState());
    EXPECT_EQ(c.installed_after, GetInstalledVersion(false).ToString());
    EXPECT_EQ(c.data_after, qv_test::ReadTestFile(game_ / "data" / "a.bin"));
    EXPECT_FALSE(fs::exists(game_ / "data" / "new" / "1.0.3.txt"));
    EXPECT_FALSE(fs::exists(game_ / "data" / "new" / "planted.*.txt"));
  }
}

TEST_F(PatchTaskTest, EveryWindowCallOfARunArrivesOnTheUiThreadInOrder) {
  WritePatchList("1.0.1 a\n1.0.2 b\n");
  WriteUpdateFile("1.0.1");
  WriteUpdateFile("1.0.2");
  task_ = std::make_unique<FerrowDownloadTaskPatchBag>(delegate_.get());
  task_->Start();
  delegate_->calls.clear();
  task_->OnFerrowDownloadFinishInfo(0, u"");
  // The hand-over happens at once, on the UI thread itself.
  EXPECT_EQ((std::vector<std::string>{
                "SetProgressText 下载完成", "SetStartButton 下载完成 disabled skin_btn_start_install",
                "SetProgressTextLater -1 ", "ShowFullPackagePanel 0", "ShowFullPackagePanel 0",
                "SetStartButton 更新 disabled skin_btn_start_install"}),
            delegate_->calls);
  EXPECT_FALSE(task_->running());
  ASSERT_TRUE(RunUntil([&] { return delegate_->Has("RefreshStartButton"); }));
  EXPECT_EQ(0, delegate_->off_thread_calls());
  // The applier's messages sit between the bar steps of their file.
  std::vector<std::string> calls(delegate_->calls.begin() + 6, delegate_->calls.end());
  auto at = [&](const std::string& line) {
    return std::find(calls.begin(), calls.end(), line) - calls.begin();
  };
  ASSERT_EQ(0, at("SetProgressRange 0.50 0.75"));
  EXPECT_EQ(4, at("SetProgressText 更新版本patch1.0.1.tw2"));
  EXPECT_LT(at("SetProgressText 更新完成patch1.0.1.tw2"), at("SetProgress 0.50 0 0.10"));
  EXPECT_LT(at("SetProgress 0.50 0 0.10"), at("SetProgressRange 0.75 1.00"));
  EXPECT_LT(at("SetProgressRange 0.75 1.00"), at("SetProgressText 更新版本patch1.0.2.tw2"));
  EXPECT_LT(at("SetProgressText 更新完成patch1.0.2.tw2"), at("SetProgress 1.00 0 0.10"));
  EXPECT_EQ(static_cast<long>(calls.size()) - 1, at("RefreshStartButton"));
  EXPECT_EQ("1.0.2.txt", qv_test::ReadTestFile(game_ / "data" / "new" / "1.0.2.txt") + ".txt");
}

TEST_F(PatchTaskTest, DestroyedWhileItsPatchThreadWorks) {
  // The patch list answers the run's closing fetch only when the test says
  // so, which keeps the patch thread busy while the task is destroyed.
  qv_test::HeldHttpServer held("1.0.1 a\n");
  ASSERT_TRUE(held.Start());
  auto ini = [&](const std::string& version) {
    return "[Setting]\nVersion=" + version + "\nUpdateURL=" + held.Url("/list.txt") + "\n";
  };
  WriteTestFile(game_ / "update.ini", ini("1.0.0"));
  fs::create_directories(GetPatchDownloadDir());
  UpdateFileWriter writer;
  ASSERT_TRUE(
      writer.Open((GetPatchDownloadDir() / "patch1.0.1.tw2").string(), PackPatchVersion("1.0.1")));
  ASSERT_TRUE(writer.AddAddSection("/update.ini", ini("1.0.1")));
  ASSERT_TRUE(writer.Finish());
  task_ = std::make_unique<FerrowDownloadTaskPatchBag>(delegate_.get());
  task_->Start();
  delegate_->calls.clear();
  held.HoldNext();
  task_->OnFerrowDownloadFinishInfo(0, u"");
  ASSERT_TRUE(held.WaitForHeldRequest(base::TimeDelta(10000)));
  std::thread releaser([&] {
    std::this_thread::sleep_for(1s);
    held.Release();
  });
  // Waits for the run to end; what it would still show is for a task that
  // is gone.
  task_.reset();
  releaser.join();
  EXPECT_GE(held.requests(), 2);
  ui_loop_->RunUntilIdle();
  EXPECT_TRUE(delegate_->BarCalls().empty());
  EXPECT_EQ(0, delegate_->off_thread_calls());
  EXPECT_EQ("1.0.1", GetInstalledVersion(false).ToString());
  EXPECT_TRUE(GetPendingPatchVersions(false).empty());
}

TEST_F(PatchTaskTest, WorkerDownloadsThenIsEndedAndTheFilesAreApplied) {
  qv_test::ScopedTempDir served;
  WriteUpdateFile("1.0.1", "", served.path());
  WriteUpdateFile("1.0.2", "", served.path());
  WritePatchList("1.0.1 a\n1.0.2 b\n");
  InstallWorker("--record=" + record_.string() + " --serve=" + served.path().string());
  // A worker of another game install on this machine keeps running.
  qv_test::ScopedTempDir other_install;
  fs::copy_file("/bin/sleep", other_install.path() / "QVFerrow");
  platform::Process others_worker =
      platform::LaunchProcess({(other_install.path() / "QVFerrow").string(), "60"}, {});
  GetPendingPatchVersions(true);  // as the main window does when it opens
  task_mgr_ = std::make_unique<TaskMgr>(delegate_.get());
  task_mgr_->Start();
  ASSERT_TRUE(task_mgr_->current_task());
  EXPECT_EQ(FerrowDownloadTaskBase::kPatchTask, task_mgr_->current_task()->type());
  ASSERT_TRUE(RunUntil([&] { return delegate_->Has("RefreshStartButton"); }));

  EXPECT_EQ((std::vector<std::string>{"start root=" + GetPatchDownloadDir().string() +
                                      " threads=4 kind=2 log=1 https=1 split=0 filter= "
                                      "patches=1.0.1,1.0.2"}),
            Recorded());
  EXPECT_TRUE(delegate_->Has("ShowFullPackageProgress 2/2 1 1.0.2"));
  EXPECT_TRUE(delegate_->Has("SetProgressText 下载完成 patch1.0.2.tw2"));
  // The worker was ended before the files were applied.
  EXPECT_TRUE(Workers().empty());
  int code;
  EXPECT_EQ(platform::TerminationStatus::kStillRunning, others_worker.GetTerminationStatus(&code));
  others_worker.Terminate(0, true);
  EXPECT_EQ(0, delegate_->off_thread_calls());
  EXPECT_EQ(Ready, QueryInstallState());
  EXPECT_EQ("1.0.2", GetInstalledVersion(false).ToString());
  EXPECT_EQ("a12defghijklmnopqrst", qv_test::ReadTestFile(game_ / "data" / "a.bin"));
  // Ready: the next start makes no task run.
  task_mgr_->Start();
  ui_loop_->RunUntilIdle();
  EXPECT_EQ(1u, Recorded().size());
}

TEST_F(PatchTaskTest, StopKeepsTheTaskRunningSoAKilledWorkerRestartsTheDownload) {
  WritePatchList("1.0.1 a\n");
  InstallWorker("--record=" + record_.string());
  task_mgr_ = std::make_unique<TaskMgr>(delegate_.get());
  task_mgr_->Start();
  FerrowDownloadTaskBase* task = task_mgr_->current_task();
  ASSERT_TRUE(task);
  ASSERT_TRUE(RunUntil([&] { return Recorded().size() == 1; }));
  task_mgr_->Stop();
  ASSERT_TRUE(RunUntil([&] { return Recorded().size() == 2; }));
  EXPECT_EQ("stop", Recorded()[1]);
  std::vector<int> pids = Workers();
  ASSERT_EQ(1u, pids.size());
  kill(pids[0], SIGKILL);
  ASSERT_TRUE(RunUntil([&] { return Recorded().size() == 3; }));
  EXPECT_EQ(0u, Recorded()[2].rfind("start ", 0));
  EXPECT_EQ(1, task->restart_count());

  // Another start while patches are pending keeps the same task.
  task_mgr_->Start();
  EXPECT_EQ(task, task_mgr_->current_task());
  EXPECT_EQ(1, task->restart_count());
  ASSERT_TRUE(RunUntil([&] { return Recorded().size() == 4; }));
}

}  // namespace
