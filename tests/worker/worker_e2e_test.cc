// The download worker end to end: a test peer plays the launcher (the
// launcher's own ChildProcessHost on a LauncherProcess), starts the real
// QVFerrow with its engine, and downloads trees that the demo game
// generator and qvpublish made, served by the local content server.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "base/message_loop.h"
#include "base/strings/utf_string_conversions.h"
#include "ipc_protocol/ferrow_messages.h"
#include "launcher/child_process_host.h"
#include "launcher/child_process_host_observer.h"
#include "launcher/launcher_process.h"
#include "platform/process.h"
#include "tests/support/content_server_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kVersion[] = "2.0.1208";

// The launcher's side of one worker: every report it receives, in order.
class LauncherPeer : public IPC::Listener, public ChildProcessHostObserver {
 public:
  struct Report {
    uint32_t type;
    int code = 0;
    std::string text;
    IPC::DownloadProgress progress;
  };

  bool OnMessageReceived(const IPC::Message& message) override {
    Report report{message.type()};
    std::u16string text;
    bool ok = false;
    switch (message.type()) {
      case IPC::FerrowProcessHostMsg_OutputInfo::kType:
        ok = IPC::FerrowProcessHostMsg_OutputInfo::Read(message, &report.code, &text);
        break;
      case IPC::FerrowProcessHostMsg_FinishInfo::kType:
        ok = IPC::FerrowProcessHostMsg_FinishInfo::Read(message, &report.code, &text);
        break;
      case IPC::FerrowProcessHostMsg_ProgressInfo::kType:
        ok = IPC::FerrowProcessHostMsg_ProgressInfo::Read(message, &report.progress);
        break;
    }
    if (!ok)
      return false;
    report.text = base::UTF16ToUTF8(text);
    reports.push_back(report);
    return true;
  }
  void ProcessExited(ChildProcessHost*, int status, int exit_code) override {
    exited = true;
    exit_status = status;
    this->exit_code = exit_code;
  }

  std::vector<Report> Of(uint32_t type, int code = -1) const {
    std::vector<Report> out;
    for (const Report& r : reports) {
      if (r.type == type && (code < 0 || r.code == code))
        out.push_back(r);
    }
    return out;
  }
  bool HasFinish(int code) const {
    return !Of(IPC::FerrowProcessHostMsg_FinishInfo::kType, code).empty();
  }
  bool JobEnded() const { return HasFinish(0) || HasFinish(1); }

  // Why the test stopped waiting, for failure messages.
  std::string Ending() const {
    if (!exited)
      return "worker running";
    return "worker ended: status " + std::to_string(exit_status) + ", code " +
           std::to_string(exit_code);
  }

  std::vector<Report> reports;
  bool exited = false;
  int exit_status = -1;
  int exit_code = -1;
};

class WorkerE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    launcher_dir_ = temp_.path() / "launcher";
    install_dir_ = temp_.path() / "install" / "qv_tech";
    tree_dir_ = temp_.path() / "tree";
    fs::create_directories(launcher_dir_);
    fs::create_directories(tree_dir_);
    server_ = std::make_unique<qv_test::ContentServer>(tree_dir_);
    ASSERT_TRUE(server_->Start());
    setenv("QV_DEPLOYMENT_FILE", server_->deployment_file().c_str(), 1);
    // The worker works in the launcher's directory: its flag files, its
    // log and its bag-version files live there.
    fs::current_path(launcher_dir_);
    ui_loop_ = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
    launcher_process_ = std::make_unique<LauncherProcess>();
  }

  void TearDown() override {
    if (host_) {
      host_->TerminateChild(0, true);
      host_->RemoveRoute(route_);
      host_ = nullptr;
    }
    launcher_process_.reset();
    ui_loop_->RunUntilIdle();
    ui_loop_.reset();
    fs::current_path(old_cwd_);
    server_.reset();
    unsetenv("QV_DEPLOYMENT_FILE");
  }

  void Publish(const fs::path& game) {
    ASSERT_TRUE(qv_test::RunTool({(fs::path(QV_LAUNCHER_DIR) / "qvpublish").string(), "--game",
                                  game.string(), "--out", tree_dir_.string(), "--content-url",
                                  server_->HttpsUrl("/content"), "--kind", "6", "--jobs", "2"}));
  }

  fs::path DemoGame(int files, double size_mb) {
    fs::path game = temp_.path() / "game";
    EXPECT_TRUE(qv_test::RunTool(
        {kPython, std::string(QV_SOURCE_DIR) + "/tools/demo_game/make_demo_game.py", "--out",
         game.string(), "--version", kVersion, "--files", std::to_string(files), "--size-mb",
         std::to_string(size_mb), "--seed", "7"}));
    return game;
  }

  // Starts the worker (once) and sends a start request for kind 6 under a
  // fresh task id; the peer hears only that task's reports.
  void StartDownload() {
    if (!host_) {
      host_ = new ChildProcessHost;
      host_->AddObserver(&peer_);
      ASSERT_TRUE(host_->Init(fs::path(QV_LAUNCHER_DIR) / "QVFerrow"));
    }
    // The new route goes in before the old one leaves: a host whose last
    // route is removed ends its child.
    int route = host_->NextRoutingId();
    host_->AddRoute(route, &peer_);
    if (route_)
      host_->RemoveRoute(route_);
    route_ = route;
    IPC::StartDownloadParams params;
    params.task_id = route_;
    params.root_path = install_dir_.string();
    params.thread_count = "4";
    params.kind = 6;
    params.engine_log = true;
    params.use_https = true;
    host_->Send(IPC::FerrowProcessMsg_StartDownLoad::Create(params));
  }

  void RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = 120s) {
    qv_test::RunLoopUntil(ui_loop_.get(), done, limit, 50ms);
  }
  void RunFor(std::chrono::milliseconds time) { qv_test::RunLoopFor(ui_loop_.get(), time); }

  std::string WorkerLog() { return qv_test::ReadTestFile(launcher_dir_ / "qv_ferrow.log"); }

  // Publishes a small game, stops the server and starts a new worker with
  // a retry budget of `budget_ms`; returns the game's files once the worker
  // has said that it waits for the server (or has ended).
  std::map<std::string, std::string> StartWhileTheServerIsDown(const char* budget_ms) {
    fs::path game = DemoGame(10, 1);
    Publish(game);
    setenv("QV_FERROW_RETRY_BUDGET_MS", budget_ms, 1);
    server_->Stop();
    StartDownload();
    unsetenv("QV_FERROW_RETRY_BUDGET_MS");
    RunUntil([&] {
      return !peer_.Of(IPC::FerrowProcessHostMsg_OutputInfo::kType, IPC::kOutputRetrying).empty() ||
             peer_.exited;
    });
    return qv_test::ReadTree(game);
  }

  qv_test::ScopedTempDir temp_;
  fs::path old_cwd_, launcher_dir_, install_dir_, tree_dir_;
  std::unique_ptr<qv_test::ContentServer> server_;
  std::unique_ptr<base::MessageLoop> ui_loop_;
  std::unique_ptr<LauncherProcess> launcher_process_;
  ChildProcessHost* host_ = nullptr;
  int route_ = 0;
  LauncherPeer peer_;
};

TEST_F(WorkerE2ETest, KindSixDownloadsThePackageAndASecondStartFindsItInPlace) {
  fs::path game = DemoGame(60, 6);
  Publish(game);
  const std::map<std::string, std::string> expected = qv_test::ReadTree(game);

  StartDownload();
  RunUntil([&] { return peer_.JobEnded() || peer_.exited; });
  ASSERT_TRUE(peer_.HasFinish(0)) << peer_.Ending() << "\n" << WorkerLog();
  using Output = IPC::FerrowProcessHostMsg_OutputInfo;
  using Finish = IPC::FerrowProcessHostMsg_FinishInfo;
  using Progress = IPC::FerrowProcessHostMsg_ProgressInfo;

  // The version first, then both phases in order.
  std::vector<LauncherPeer::Report> outputs = peer_.Of(Output::kType);
  ASSERT_GE(outputs.size(), 3u);
  EXPECT_EQ(3, outputs[0].code);
  EXPECT_EQ(std::string("qv4fix-") + kVersion, outputs[0].text);
  EXPECT_EQ(0, outputs[1].code);
  EXPECT_EQ("__DOWNLOAD_LOCAL_CHECK__", outputs[1].text);
  EXPECT_EQ(0, outputs[2].code);
  EXPECT_EQ("__DOWNLOAD_REQUEST_START__", outputs[2].text);

  std::vector<LauncherPeer::Report> progress = peer_.Of(Progress::kType);
  ASSERT_FALSE(progress.empty());
  int64_t total = 0;
  for (const auto& [name, bytes] : expected)
    total += static_cast<int64_t>(bytes.size());
  bool saw_download = false;
  for (const LauncherPeer::Report& r : progress) {
    if (r.progress.speed_mb >= 0) {
      saw_download = true;
      EXPECT_EQ(total, r.progress.total_bytes);
      EXPECT_LE(r.progress.bytes_done, total);
    }
  }
  EXPECT_TRUE(saw_download);

  // One "done" per file, no failures, and the whole job last.
  std::set<std::string> done;
  for (const LauncherPeer::Report& r : peer_.Of(Finish::kType, 2))
    done.insert(r.text);
  std::set<std::string> names;
  for (const auto& [name, bytes] : expected)
    names.insert(name);
  EXPECT_EQ(names, done);
  EXPECT_FALSE(peer_.HasFinish(1));
  EXPECT_FALSE(peer_.HasFinish(3));
  EXPECT_EQ(Finish::kType, peer_.reports.back().type);
  EXPECT_EQ(0, peer_.reports.back().code);
  EXPECT_TRUE(qv_test::ReadTree(install_dir_) == expected)
      << "the installed tree differs from the game";
  EXPECT_NE(std::string::npos, WorkerLog().find("StartDownloadTask TaskJson:"));

  // Second start: with the content gone from the server, only a local
  // check that finds every file in place can finish.
  fs::remove_all(tree_dir_ / "content");
  std::map<std::string, fs::file_time_type> times;
  for (const auto& entry : fs::recursive_directory_iterator(install_dir_))
    times[entry.path().string()] = entry.last_write_time();
  peer_.reports.clear();
  StartDownload();
  RunUntil([&] { return peer_.JobEnded() || peer_.exited; });
  ASSERT_TRUE(peer_.HasFinish(0)) << peer_.Ending() << "\n" << WorkerLog();
  EXPECT_FALSE(peer_.HasFinish(3));
  outputs = peer_.Of(Output::kType);
  ASSERT_FALSE(outputs.empty());
  EXPECT_EQ(std::string("qv4fix-") + kVersion, outputs[0].text);
  for (const auto& entry : fs::recursive_directory_iterator(install_dir_))
    EXPECT_EQ(times[entry.path().string()], entry.last_write_time()) << entry.path();
}

TEST_F(WorkerE2ETest, SpeedLimitHoldsAndStopSilencesTheTask) {
  // One large file, so the limit has something to hold back.
  fs::path game = temp_.path() / "game";
  std::string big(24 << 20, '\0');
  std::mt19937_64 random(11);
  for (size_t i = 0; i + 8 <= big.size(); i += 8) {
    uint64_t value = random();
    std::memcpy(&big[i], &value, 8);
  }
  qv_test::WriteTestFile(game / "update.ini",
                         std::string("[Setting]\r\nVersion=") + kVersion + "\r\n");
  qv_test::WriteTestFile(game / "data/big.pak", big);
  Publish(game);

  StartDownload();
  host_->Send(IPC::FerrowProcessMsg_DownloadSpeedLimit::Create(route_, 1));
  using Progress = IPC::FerrowProcessHostMsg_ProgressInfo;
  RunUntil([&] {
    for (const LauncherPeer::Report& r : peer_.Of(Progress::kType)) {
      if (r.progress.speed_mb >= 0 && r.progress.bytes_done > 0)
        return true;
    }
    return peer_.exited;
  });
  auto started = std::chrono::steady_clock::now();
  int64_t bytes_at_start = peer_.Of(Progress::kType).back().progress.bytes_done;
  RunFor(5s);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  int64_t bytes_after = peer_.Of(Progress::kType).back().progress.bytes_done;
  // 1 MiB/s, with room for the progress reports' own lag.
  EXPECT_LE(bytes_after - bytes_at_start, static_cast<int64_t>((seconds * 1.1 + 1) * 1048576));
  EXPECT_GT(bytes_after, bytes_at_start);
  EXPECT_FALSE(peer_.JobEnded());
  for (const LauncherPeer::Report& r : peer_.Of(Progress::kType))
    EXPECT_LE(r.progress.speed_mb, 1);

  host_->Send(IPC::FerrowProcessMsg_StopDownload::Create(route_));
  RunFor(1s);
  size_t reports_after_stop = peer_.reports.size();
  RunFor(3s);
  EXPECT_EQ(reports_after_stop, peer_.reports.size()) << "reports after the stop";
  EXPECT_FALSE(peer_.JobEnded());
  EXPECT_NE(big, qv_test::ReadTestFile(install_dir_ / "data/big.pak"));

  std::string log = WorkerLog();
  EXPECT_NE(
      std::string::npos,
      log.find(
          R"(DownloadSpeedLimit{"methodId":"downloadsetoptions","options":{"netlimit":1048576},)"
          R"("appendoptions":{"netlimit":1048576}})"))
      << log;
  EXPECT_NE(std::string::npos, log.find("Speed Limit: 1048576")) << log;
  size_t clear = log.find("ClearDownloadTask");
  ASSERT_NE(std::string::npos, clear) << log;
  EXPECT_NE(std::string::npos, log.find("CancelDownloadTask", clear)) << log;

  // A new start without a limit finishes the package.
  peer_.reports.clear();
  StartDownload();
  host_->Send(IPC::FerrowProcessMsg_DownloadSpeedLimit::Create(route_, 0));
  RunUntil([&] { return peer_.JobEnded() || peer_.exited; });
  ASSERT_TRUE(peer_.HasFinish(0)) << peer_.Ending() << "\n" << WorkerLog();
  EXPECT_TRUE(big == qv_test::ReadTestFile(install_dir_ / "data/big.pak"));
}

// The servers' lists when they do not come as they should. Network trouble
// is waited out under the shortened retry budget and then reported with
// its cause; a list that came but cannot be used fails at once, without a
// retry: waiting would not change it.
TEST_F(WorkerE2ETest, ListsThatCannotBeHadEndInAFailedFinishThatNamesTheCause) {
  fs::path game = temp_.path() / "game";
  qv_test::WriteTestFile(game / "update.ini",
                         std::string("[Setting]\r\nVersion=") + kVersion + "\r\n");
  qv_test::WriteTestFile(game / "data/a.pak", "payload");
  Publish(game);
  const std::string version_list = server_->HttpsUrl("/qv4fix.data");
  std::string file_list_name;
  for (const auto& entry : fs::directory_iterator(tree_dir_)) {
    if (entry.path().filename().string().find("whelk.list") != std::string::npos)
      file_list_name = entry.path().filename().string();
  }
  ASSERT_FALSE(file_list_name.empty());
  const std::string file_list = server_->HttpsUrl("/" + file_list_name);
  setenv("QV_FERROW_RETRY_BUDGET_MS", "3000", 1);

  using Output = IPC::FerrowProcessHostMsg_OutputInfo;
  using Finish = IPC::FerrowProcessHostMsg_FinishInfo;
  const struct {
    const char* name;
    std::function<void()> spoil;
    std::string cause;  // the failed finish's whole text
    bool retried;
  } kCases[] = {
      {"server unreachable", [&] { server_->Stop(); },
       "cannot fetch the version list " + version_list + ": Couldn't connect to server", true},
      {"version list missing", [&] { fs::remove(tree_dir_ / "qv4fix.data"); },
       "cannot fetch the version list " + version_list + ": HTTP 404", false},
      {"version list not XML",
       [&] { qv_test::WriteTestFile(tree_dir_ / "qv4fix.data", "<html>busy"); },
       "cannot read the version list " + version_list + ": No Root XMLElement", false},
      {"file list not gzip",
       [&] { qv_test::WriteTestFile(tree_dir_ / file_list_name, "<FileList/>"); },
       "cannot read the file list " + file_list + ": not a gzip stream", false},
  };
  const fs::path pristine = temp_.path() / "pristine";
  fs::copy(tree_dir_, pristine, fs::copy_options::recursive);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tree_dir_);
    fs::copy(pristine, tree_dir_, fs::copy_options::recursive);
    c.spoil();
    peer_.reports.clear();
    StartDownload();
    RunUntil([&] { return peer_.JobEnded() || peer_.exited; });
    std::vector<LauncherPeer::Report> failed = peer_.Of(Finish::kType, 1);
    ASSERT_EQ(1u, failed.size()) << peer_.Ending() << "\n" << WorkerLog();
    EXPECT_EQ(0u, failed[0].text.find(c.cause)) << failed[0].text;
    EXPECT_FALSE(peer_.HasFinish(0));
    // Each wait was announced with the cause.
    std::vector<LauncherPeer::Report> retries = peer_.Of(Output::kType, IPC::kOutputRetrying);
    EXPECT_EQ(c.retried, !retries.empty());
    for (const LauncherPeer::Report& r : retries)
      EXPECT_EQ(0u, r.text.find(c.cause + "; trying again in ")) << r.text;
    EXPECT_EQ(Finish::kType, peer_.reports.back().type);
    EXPECT_NE(std::string::npos, WorkerLog().find("download not started: " + c.cause));
    if (c.retried) {
      ASSERT_TRUE(server_->Start());
    }
  }
  unsetenv("QV_FERROW_RETRY_BUDGET_MS");
}

// A server that comes back within the budget: the worker starts the
// download by itself.
TEST_F(WorkerE2ETest, AServerBackWithinTheBudgetStartsTheDownload) {
  const std::map<std::string, std::string> expected = StartWhileTheServerIsDown("120000");
  ASSERT_FALSE(peer_.JobEnded()) << WorkerLog();
  ASSERT_TRUE(server_->Start());
  RunUntil([&] { return peer_.JobEnded() || peer_.exited; });
  ASSERT_TRUE(peer_.HasFinish(0)) << peer_.Ending() << "\n" << WorkerLog();
  EXPECT_TRUE(qv_test::ReadTree(install_dir_) == expected);
}

// A stop while the worker waits for the servers ends the wait at once (the
// budget here is far longer than the test may take): nothing is fetched or
// reported for the stopped task, and the next start is served at once.
TEST_F(WorkerE2ETest, AStopEndsTheWaitForTheServers) {
  StartWhileTheServerIsDown("600000");
  ASSERT_FALSE(peer_.exited) << WorkerLog();
  host_->Send(IPC::FerrowProcessMsg_StopDownload::Create(route_));
  RunUntil([&] {
    return WorkerLog().find("stopped while waiting for the servers' lists") != std::string::npos ||
           peer_.exited;
  });
  ASSERT_NE(std::string::npos, WorkerLog().find("stopped while waiting for the servers' lists"))
      << WorkerLog();

  ASSERT_TRUE(server_->Start());
  const int stopped_route = route_;
  StartDownload();
  RunUntil([&] { return peer_.JobEnded() || peer_.exited; });
  ASSERT_TRUE(peer_.HasFinish(0)) << peer_.Ending() << "\n" << WorkerLog();
  EXPECT_NE(stopped_route, route_);
  EXPECT_FALSE(peer_.HasFinish(1));
  // The stopped task issued nothing: one command, the new task's.
  const std::string log = WorkerLog();
  const size_t first = log.find("StartDownloadTask TaskJson:");
  ASSERT_NE(std::string::npos, first);
  EXPECT_EQ(std::string::npos, log.find("StartDownloadTask TaskJson:", first + 1)) << log;
}

}  // namespace
