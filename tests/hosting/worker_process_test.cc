// QVFerrow started for real: how it ends when there is no channel or nobody
// answers it, and how it takes the launcher's child-process requests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/message_loop.h"
#include "ipc_protocol/channel_id.h"
#include "ipc_protocol/child_process_messages.h"
#include "launcher/child_process_host.h"
#include "launcher/child_process_host_observer.h"
#include "launcher/launcher_process.h"
#include "platform/local_socket.h"
#include "platform/process.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class WorkerProcessTest : public ::testing::Test {
 protected:
  platform::Process StartWorker(std::vector<std::string> switches) {
    switches.insert(switches.begin(), (fs::path(QV_LAUNCHER_DIR) / "QVFerrow").string());
    platform::LaunchOptions options;
    options.current_directory = temp_.path();
    options.stderr_file = temp_.path() / "stderr.txt";
    return platform::LaunchProcess(switches, options);
  }

  // A socket that exists under the channel's name but never answers: the
  // worker connects and then waits for a hello that never comes.
  std::string SilentServer(platform::LocalSocket* listener) {
    std::string id = IPC::GenerateChannelId("");
    std::string pipe_name;
    uint32_t secret = 0;
    EXPECT_TRUE(IPC::PipeNameForChannelId(id, &pipe_name, &secret));
    int error = 0;
    EXPECT_TRUE(platform::LocalSocket::Listen(pipe_name.substr(IPC::kPipeNamePrefix.size()),
                                              listener, &error));
    return id;
  }

  std::string Log() {
    std::ifstream in(temp_.path() / "qv_ferrow.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  qv_test::ScopedTempDir temp_;
};

// Sees the worker become ready and end.
class WorkerWatch : public ChildProcessHostObserver, public IPC::Listener {
 public:
  void ProcessReady(ChildProcessHost*) override { ready = true; }
  void ProcessExited(ChildProcessHost*, int, int code) override {
    exited = true;
    exit_code = code;
  }
  bool OnMessageReceived(const IPC::Message&) override { return false; }
  bool ready = false;
  bool exited = false;
  int exit_code = -1;
};

// The timer slack of `pid`'s main thread, in nanoseconds; -1 when unreadable.
long TimerSlack(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/timerslack_ns");
  long slack = -1;
  in >> slack;
  return slack;
}

TEST_F(WorkerProcessTest, WithoutAChannelItEndsAtOnceWithZero) {
  platform::Process worker = StartWorker({});
  ASSERT_TRUE(worker.IsValid());
  int code = -1;
  ASSERT_TRUE(worker.WaitForExitWithTimeout(10s, &code));
  EXPECT_EQ(0, code);
}

TEST_F(WorkerProcessTest, ConnectionWatchdogHonoursTheTimeoutSwitch) {
  platform::LocalSocket listener;
  std::string id = SilentServer(&listener);
  auto started = std::chrono::steady_clock::now();
  platform::Process worker = StartWorker({"--channel=" + id, "--ipc-connection-timeout=3"});
  int code = -1;
  ASSERT_TRUE(worker.WaitForExitWithTimeout(10s, &code));
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(0, code);
  EXPECT_GE(took, 2900ms);
  // The worker's log is set up first thing: the watchdog's line is there.
  EXPECT_NE(std::string::npos, Log().find("ChildThreadImpl::EnsureConnected()")) << Log();

  // A value that is not a whole number keeps the default of 15 s.
  platform::LocalSocket listener2;
  std::string id2 = SilentServer(&listener2);
  platform::Process patient = StartWorker({"--channel=" + id2, "--ipc-connection-timeout=abc"});
  EXPECT_FALSE(patient.WaitForExitWithTimeout(4s, &code));
  patient.Terminate(0, true);
}

// The shutdown and background requests are the process's, not a task's:
// the worker takes them under whatever routing id they arrive.
TEST_F(WorkerProcessTest, ChildProcessRequestsCountUnderAnyRoutingId) {
  const fs::path old_cwd = fs::current_path();
  fs::current_path(temp_.path());  // the worker's log goes there
  {
    base::MessageLoop ui_loop(base::MessageLoop::Type::kUI);
    LauncherProcess launcher_process;
    for (const int32_t route : {IPC::kRoutingIdControl, 1, -5}) {
      SCOPED_TRACE(route);
      WorkerWatch watch;
      auto* host = new ChildProcessHost;  // deletes itself once its route goes
      host->AddObserver(&watch);
      ASSERT_TRUE(host->Init(fs::path(QV_LAUNCHER_DIR) / "QVFerrow"));
      host->AddRoute(1, &watch);
      ASSERT_TRUE(qv_test::RunLoopUntil(
          &ui_loop, [&] { return watch.ready; }, 10000ms));
      const int pid = host->GetHandle()->Pid();

      std::unique_ptr<IPC::Message> background =
          IPC::ChildProcessMsg_SetProcessBackgrounded::Create(true);
      background->set_routing_id(route);
      host->Send(std::move(background));
      EXPECT_TRUE(qv_test::RunLoopUntil(
          &ui_loop, [&] { return TimerSlack(pid) == 50'000'000; }, 5000ms))
          << "slack " << TimerSlack(pid);

      std::unique_ptr<IPC::Message> shutdown = IPC::ChildProcessMsg_Shutdown::Create();
      shutdown->set_routing_id(route);
      host->Send(std::move(shutdown));
      EXPECT_TRUE(qv_test::RunLoopUntil(
          &ui_loop, [&] { return watch.exited; }, 5000ms));
      EXPECT_EQ(0, watch.exit_code);
      if (!watch.exited)
        host->TerminateChild(0, true);
      host->RemoveObserver(&watch);
      host->RemoveRoute(1);
      ui_loop.RunUntilIdle();
    }
  }
  fs::current_path(old_cwd);
}

}  // namespace
