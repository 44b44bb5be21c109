// A child program for the hosting tests. It speaks the worker's side of the
// channel (the same child-thread code as QVFerrow) and, instead of
// downloading, does what its switches say:
//   --exit-early=N      exit with code N before connecting
//   --pid-file=PATH     write its pid to PATH first
//   --request-shutdown  ask the launcher to shut it down once connected
//   --send-short-progress=ROUTE  once connected, send a progress report on
//                       ROUTE whose payload is too short to read
// Every message on routes 1..16 is echoed back unchanged; ChildProcessMsg_Shutdown
// ends it with exit code 42, so the test can tell it was obeyed.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/message_loop.h"
#include "ferrow/src/child_process.h"
#include "ferrow/src/child_thread_impl.h"
#include "ipc_protocol/child_process_messages.h"
#include "ipc_protocol/ferrow_messages.h"

namespace {

class Echo : public IPC::Listener {
 public:
  bool OnMessageReceived(const IPC::Message& message) override {
    return ChildThreadImpl::current()->Send(std::make_unique<IPC::Message>(message));
  }
};

class TestChildThread : public ChildThreadImpl {
 public:
  TestChildThread(base::TaskRunnerRef io_runner, bool request_shutdown, int short_progress_route)
      : ChildThreadImpl(std::move(io_runner)),
        request_shutdown_(request_shutdown),
        short_progress_route_(short_progress_route) {
    for (int route = 1; route <= 16; ++route)
      AddRoute(route, &echo_);
  }

  bool OnMessageReceived(const IPC::Message& message) override {
    if (message.routing_id() == IPC::kRoutingIdControl &&
        message.type() == IPC::ChildProcessMsg_Shutdown::kType) {
      _exit(42);
    }
    return ChildThreadImpl::OnMessageReceived(message);
  }

  void OnChannelConnected(int32_t peer_pid) override {
    ChildThreadImpl::OnChannelConnected(peer_pid);
    if (request_shutdown_)
      Send(IPC::ChildProcessHostMsg_ShutdownRequest::Create());
    if (short_progress_route_) {
      auto message = std::make_unique<IPC::Message>(
          short_progress_route_, IPC::FerrowProcessHostMsg_ProgressInfo::kType,
          IPC::Message::PRIORITY_NORMAL);
      message->WriteInt(1);  // 4 of the 28 bytes a progress report has
      Send(std::move(message));
    }
  }

 private:
  const bool request_shutdown_;
  const int short_progress_route_;
  Echo echo_;
};

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  base::CommandLine::Init(argc, argv);
  const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
  if (command_line.HasSwitch("pid-file"))
    std::ofstream(command_line.GetSwitchValueASCII("pid-file")) << getpid();
  if (command_line.HasSwitch("exit-early"))
    return std::atoi(command_line.GetSwitchValueASCII("exit-early").c_str());

  base::AtExitManager exit_manager;
  base::MessageLoop main_loop;
  {
    ChildProcess child_process;
    child_process.set_main_thread(std::make_unique<TestChildThread>(
        child_process.io_task_runner(), command_line.HasSwitch("request-shutdown"),
        std::atoi(command_line.GetSwitchValueASCII("send-short-progress").c_str())));
    main_loop.Run();
  }
  return 0;
}
