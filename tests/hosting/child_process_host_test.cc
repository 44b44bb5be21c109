// ChildProcessHost against real child processes: the hosting test child
// (echoes, exits early, asks for shutdown) started through the launcher's
// own LauncherProcess threads.

#include "launcher/child_process_host.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "base/message_loop.h"
#include "ipc_protocol/ferrow_messages.h"
#include "ipc_protocol/message.h"
#include "ipc_protocol/pickle_iterator.h"
#include "launcher/child_process_host_observer.h"
#include "launcher/launcher_process.h"
#include "platform/process.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kEchoType = IPC::MessageTypeValue(99, 1);
// An echoed message the test's listener treats as unreadable.
constexpr int32_t kUnreadable = 999;

std::unique_ptr<IPC::Message> Numbered(int32_t route, int32_t n) {
  auto message = std::make_unique<IPC::Message>(route, kEchoType, IPC::Message::PRIORITY_NORMAL);
  message->WriteInt(n);
  return message;
}

struct Event {
  std::string what;
  int status = 0;
  int exit_code = 0;
};

// Records everything the host tells it, on the UI thread.
class Recorder : public ChildProcessHostObserver, public IPC::Listener {
 public:
  void ProcessReady(ChildProcessHost*) override { events.push_back({"ready"}); }
  void ProcessExited(ChildProcessHost*, int status, int exit_code) override {
    events.push_back({"exited", status, exit_code});
    Wake();
  }
  void ProcessHostDestroyed(ChildProcessHost*) override { events.push_back({"destroyed"}); }
  bool OnMessageReceived(const IPC::Message& message) override {
    IPC::PickleIterator it(message);
    int32_t n = -1;
    it.ReadInt(&n);
    if (n == kUnreadable)
      message.set_dispatch_error();  // as a reader does with a payload it cannot read
    echoed.push_back(n);
    Wake();
    return true;
  }
  void Wake() { base::MessageLoop::current()->QuitWhenIdle(); }

  std::vector<Event> events;
  std::vector<int32_t> echoed;
};

class ChildProcessHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_loop_ = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
    launcher_process_ = std::make_unique<LauncherProcess>();
  }
  void TearDown() override {
    launcher_process_.reset();
    ui_loop_->RunUntilIdle();  // posted host deletions
    ui_loop_.reset();
  }

  // A program that starts the test child with `extra` switches.
  fs::path Child(const std::string& extra = "") {
    fs::path script = temp_.path() / ("child" + std::to_string(++scripts_) + ".sh");
    qv_test::WriteTestFile(script, "#!/bin/sh\nexec '" + (fs::path(QV_TEST_BINARY_DIR) / "hosting_test_child").string() +
                                       "' " + extra + " \"$@\"\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }

  // A real worker whose task `*route` was asked to download into
  // <temp>/game. The worker writes its log into its working directory
  // (chdir to the temporary directory first).
  ChildProcessHost* StartWorker(Recorder* recorder, int* route, const fs::path& console_log = {}) {
    auto* host = new ChildProcessHost;
    host->AddObserver(recorder);
    EXPECT_TRUE(host->Init(fs::path(QV_LAUNCHER_DIR) / "QVFerrow", console_log));
    *route = host->NextRoutingId();
    host->AddRoute(*route, recorder);
    IPC::StartDownloadParams params;
    params.task_id = *route;
    params.root_path = (temp_.path() / "game").string();
    params.kind = 6;
    host->Send(IPC::FerrowProcessMsg_StartDownLoad::Create(params));
    return host;
  }
  std::string WorkerLog() const { return qv_test::ReadTestFile(temp_.path() / "qv_ferrow.log"); }

  // Runs the UI loop until `done` or 20 s.
  void RunUntil(const std::function<bool()>& done) {
    qv_test::RunLoopUntil(ui_loop_.get(), done, 20s, 50ms);
  }

  qv_test::ScopedTempDir temp_;
  std::unique_ptr<base::MessageLoop> ui_loop_;
  std::unique_ptr<LauncherProcess> launcher_process_;
  int scripts_ = 0;
};

TEST_F(ChildProcessHostTest, QueuedMessagesArriveInOrderOnceReady) {
  for (bool connect_first : {false, true}) {
    SCOPED_TRACE(connect_first ? "connection reported before the launch reply" : "launch reply first");
    Recorder recorder;
    auto* host = new ChildProcessHost;
    host->AddObserver(&recorder);
    ASSERT_TRUE(host->Init(Child()));
    int route = host->NextRoutingId();
    host->AddRoute(route, &recorder);
    for (int i = 0; i < 5; ++i)
      EXPECT_TRUE(host->Send(Numbered(route, i)));
    if (connect_first) {
      // As if the channel's connection were delivered before the launch
      // reply: nothing may be flushed until the child is known.
      host->OnChannelConnected(0);
      EXPECT_TRUE(recorder.events.empty());
    }
    RunUntil([&] { return recorder.echoed.size() == 5; });
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2, 3, 4}), recorder.echoed);
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ("ready", recorder.events[0].what);
    EXPECT_TRUE(host->IsReady());
    // Letting the last route go: the observers hear of it, the host goes.
    host->RemoveRoute(route);
    ASSERT_EQ(3u, recorder.events.size());
    EXPECT_EQ("exited", recorder.events[1].what);
    EXPECT_EQ(0, recorder.events[1].status);
    EXPECT_EQ(0, recorder.events[1].exit_code);
    EXPECT_EQ("destroyed", recorder.events[2].what);
    int id = host->id();
    ui_loop_->RunUntilIdle();
    EXPECT_EQ(nullptr, ChildProcessHost::FromID(id));
  }
}

TEST_F(ChildProcessHostTest, DeathsCarryTheirRealStatus) {
  struct Case {
    const char* name;
    std::string extra;
    bool kill_after_ready;
    int status;
    int exit_code;
    bool bad_message = false;
  } cases[] = {
      {"killed", "", true, static_cast<int>(platform::TerminationStatus::kProcessWasKilled), SIGKILL},
      // The host ends a child that sent what its handler cannot read. (A
      // signal carries no exit code here, so the child shows as killed.)
      {"bad message", "", false, static_cast<int>(platform::TerminationStatus::kProcessWasKilled),
       SIGKILL, true},
      {"exits before connecting", "--exit-early=7", false,
       static_cast<int>(platform::TerminationStatus::kAbnormalTermination), 7},
      {"shutdown request answered", "--request-shutdown", false,
       static_cast<int>(platform::TerminationStatus::kAbnormalTermination), 42},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    auto host = std::make_unique<ChildProcessHost>();
    host->AddObserver(&recorder);
    ASSERT_TRUE(host->Init(Child(c.extra)));
    int route = host->NextRoutingId();
    host->AddRoute(route, &recorder);
    if (c.kill_after_ready) {
      RunUntil([&] { return host->IsReady(); });
      ASSERT_TRUE(host->GetHandle());
      kill(host->GetHandle()->Pid(), SIGKILL);
    }
    if (c.bad_message)
      host->Send(Numbered(route, kUnreadable));
    RunUntil([&] { return !recorder.events.empty() && recorder.events.back().what == "exited"; });
    ASSERT_FALSE(recorder.events.empty());
    EXPECT_EQ("exited", recorder.events.back().what);
    EXPECT_EQ(c.status, recorder.events.back().status);
    EXPECT_EQ(c.exit_code, recorder.events.back().exit_code);
    EXPECT_FALSE(host->Send(Numbered(route, 1))) << "nothing is queued for a child that is gone";
    host->RemoveObserver(&recorder);
    host->RemoveRoute(route);
    host.release();  // the host deletes itself now
  }
}

TEST_F(ChildProcessHostTest, FailedLaunchIsStatusFiveExitCodeMinusOne) {
  Recorder recorder;
  auto host = std::make_unique<ChildProcessHost>();
  host->AddObserver(&recorder);
  ASSERT_TRUE(host->Init(temp_.path() / "no-such-program"));
  RunUntil([&] { return !recorder.events.empty(); });
  ASSERT_EQ(1u, recorder.events.size());
  EXPECT_EQ("exited", recorder.events[0].what);
  EXPECT_EQ(5, recorder.events[0].status);
  EXPECT_EQ(-1, recorder.events[0].exit_code);
}

TEST_F(ChildProcessHostTest, DestroyingTheHostDuringTheLaunchEndsTheChild) {
  // A child that would outlive its channel: only the terminate-on-shutdown
  // of the launch reply can end it.
  fs::path pid_file = temp_.path() / "child.pid";
  fs::path script = temp_.path() / "sleeper.sh";
  qv_test::WriteTestFile(script, "#!/bin/sh\necho $$ > '" + pid_file.string() + "'\nexec sleep 60\n");
  fs::permissions(script, fs::perms::owner_all);
  auto host = std::make_unique<ChildProcessHost>();
  ASSERT_TRUE(host->Init(script));
  // The launch happens meanwhile; its reply waits in the UI queue, so the
  // host is gone when it is handled.
  std::this_thread::sleep_for(500ms);
  host.reset();
  int pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  bool gone = false;
  RunUntil([&] { return gone = platform::HasProcessExited(pid) || kill(pid, 0) != 0; });
  EXPECT_TRUE(gone) << "the orphaned child " << pid << " still runs";
}

TEST_F(ChildProcessHostTest, WorkerTaskTakesStopRequestsOnItsRoute) {
  // The worker writes its log into its working directory, inherited from us.
  fs::path old_cwd = fs::current_path();
  fs::current_path(temp_.path());
  for (int run = 0; run < 2; ++run) {
    Recorder recorder;
    int route = 0;
    ChildProcessHost* host = StartWorker(&recorder, &route);
    host->Send(IPC::FerrowProcessMsg_StopDownload::Create(route));
    RunUntil([&] { return WorkerLog().find("CancelDownloadTask") != std::string::npos; });
    // One run's lines only: each worker starts a new log.
    const std::string log_text = WorkerLog();
    size_t first = log_text.find("] ClearDownloadTask\n");
    EXPECT_NE(std::string::npos, first) << log_text;
    EXPECT_EQ(std::string::npos, log_text.find("] ClearDownloadTask\n", first + 1)) << log_text;
    host->RemoveObserver(&recorder);
    host->RemoveRoute(route);
    ui_loop_->RunUntilIdle();
  }
  fs::current_path(old_cwd);
}

// The launcher's log lines, from any thread.
std::mutex g_log_mutex;
std::vector<std::string> g_log_lines;

void CaptureLogLine(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_lines.push_back(line);
}

// A worker killed mid-run is started again by its task: the launcher's log
// says how the old one ended, and its log survives the new one's start.
TEST_F(ChildProcessHostTest, AnUnexpectedEndIsLoggedAndTheOldWorkerLogKept) {
  // The worker writes its log into its working directory, inherited from us.
  const fs::path old_cwd = fs::current_path();
  fs::current_path(temp_.path());
  logging::SetLogSinkForTesting(CaptureLogLine);
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "the worker killed" : "the next worker");
    Recorder recorder;
    int route = 0;
    ChildProcessHost* host = StartWorker(&recorder, &route, temp_.path() / "qv_ferrow.log");
    // Until the new worker runs, the log may still be the old one's.
    RunUntil([&] { return host->IsReady(); });
    ASSERT_TRUE(host->IsReady());
    // Each worker logs this once.
    const std::string last_line = "] CancelDownloadTask\n";
    host->Send(IPC::FerrowProcessMsg_StopDownload::Create(route));
    RunUntil([&] { return WorkerLog().find(last_line) != std::string::npos; });
    ASSERT_NE(std::string::npos, WorkerLog().find(last_line)) << WorkerLog();
    if (killed) {
      ASSERT_TRUE(host->GetHandle());
      const int pid = host->GetHandle()->Pid();
      kill(pid, SIGKILL);
      RunUntil([&] { return !recorder.events.empty() && recorder.events.back().what == "exited"; });
      std::lock_guard<std::mutex> lock(g_log_mutex);
      const std::string said =
          "QVFerrow (pid " + std::to_string(pid) + ") ended unexpectedly: signal SIGKILL";
      EXPECT_TRUE(std::any_of(g_log_lines.begin(), g_log_lines.end(), [&](const std::string& line) {
        return line.find(said) != std::string::npos;
      })) << said;
    } else {
      // The killed worker's lines are beside the new worker's.
      const std::string kept = qv_test::ReadTestFile(temp_.path() / "qv_ferrow.log.1");
      const size_t kept_line = kept.find(last_line);
      EXPECT_NE(std::string::npos, kept_line) << kept;
      EXPECT_EQ(std::string::npos, kept.find(last_line, kept_line + 1)) << kept;
      EXPECT_EQ(std::string::npos, WorkerLog().find(last_line, WorkerLog().find(last_line) + 1))
          << WorkerLog();
    }
    host->RemoveObserver(&recorder);
    host->RemoveRoute(route);  // the host deletes itself now
    ui_loop_->RunUntilIdle();
  }
  logging::SetLogSinkForTesting(nullptr);
  fs::current_path(old_cwd);
}

TEST(ChildProcessHostWithoutLauncherTest, InitFailsQuietlyAndQueues) {
  base::MessageLoop loop;
  auto host = std::make_unique<ChildProcessHost>();
  EXPECT_FALSE(host->Init("/bin/true"));
  EXPECT_TRUE(host->Send(Numbered(1, 1)));  // queued, never delivered
  EXPECT_EQ(nullptr, host->GetHandle());
  EXPECT_FALSE(host->TerminateChild(0, false));
}

}  // namespace
