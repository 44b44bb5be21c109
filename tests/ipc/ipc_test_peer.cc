// ipc_test_peer: the worker's end of the channel for the multi-process
// tests, built the way the worker builds it (main loop, IO thread, client
// channel proxy).
//
//   ipc_test_peer --channel=<id> [--mode=exchange|exit-after-hello]
//
// exchange (default): checks each received message against the samples of
// sample_messages.h, in order, and echoes it back unchanged; after
// ChildProcessMsg_Shutdown it sends every worker-to-launcher sample. Ends
// when the launcher closes the channel.
// exit-after-hello: leaves abruptly once connected, as a crashing worker.
//
// Exit codes: 0 all as expected; 1 a message differed; 2 no channel; 3 the
// channel ended early; 4 time-out.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/command_line.h"
#include "base/message_loop.h"
#include "base/thread.h"
#include "ipc_protocol/channel_proxy.h"
#include "ipc_protocol/child_process_messages.h"
#include "tests/ipc/sample_messages.h"

namespace {

enum ExitCode { kAllGood = 0, kMismatch = 1, kNoChannel = 2, kEndedEarly = 3, kTimedOut = 4 };

class PeerListener : public IPC::Listener {
 public:
  PeerListener(bool exit_after_hello, base::MessageLoop* loop)
      : exit_after_hello_(exit_after_hello),
        loop_(loop),
        expected_(ipc_test::LauncherToWorkerSamples()) {}

  void set_sender(IPC::Sender* sender) { sender_ = sender; }
  int result() const { return result_; }

  void OnChannelConnected(int32_t peer_pid) override {
    if (peer_pid != getppid()) {
      std::cerr << "peer: hello from " << peer_pid << ", parent is " << getppid() << "\n";
      result_ = kMismatch;
    }
    if (exit_after_hello_)
      _exit(kAllGood);
  }

  bool OnMessageReceived(const IPC::Message& message) override {
    if (received_ >= expected_.size()) {
      std::cerr << "peer: unexpected message of type " << message.type() << "\n";
      result_ = kMismatch;
      return false;
    }
    std::string diff = ipc_test::DiffFromSample(message, *expected_[received_]);
    if (!diff.empty()) {
      std::cerr << "peer: message " << received_ << ": " << diff << "\n";
      result_ = kMismatch;
    }
    ++received_;
    sender_->Send(std::make_unique<IPC::Message>(message));
    if (message.type() == IPC::ChildProcessMsg_Shutdown::kType) {
      for (auto& sample : ipc_test::WorkerToLauncherSamples())
        sender_->Send(std::move(sample));
    }
    return true;
  }

  void OnChannelError() override {
    if (received_ != expected_.size() && result_ == kAllGood)
      result_ = kEndedEarly;
    loop_->QuitWhenIdle();
  }

 private:
  const bool exit_after_hello_;
  base::MessageLoop* const loop_;
  const std::vector<std::unique_ptr<IPC::Message>> expected_;
  IPC::Sender* sender_ = nullptr;
  size_t received_ = 0;
  int result_ = kAllGood;
};

}  // namespace

int main(int argc, char** argv) {
  base::CommandLine::Init(argc, argv);
  const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
  base::MessageLoop loop;
  base::Thread io_thread("Cindral_ChildIOThread");
  CHECK(io_thread.StartWithOptions({base::MessageLoop::Type::kIO}));

  PeerListener listener(command_line.GetSwitchValueASCII("mode") == "exit-after-hello", &loop);
  std::unique_ptr<IPC::ChannelProxy> channel =
      IPC::ChannelProxy::Create(command_line.GetSwitchValueASCII("channel"),
                                IPC::Channel::Mode::kClient, &listener, io_thread.task_runner());
  if (!channel)
    return kNoChannel;
  listener.set_sender(channel.get());

  bool timed_out = false;
  loop.task_runner()->PostDelayedTask(
      [&] {
        timed_out = true;
        loop.Quit();
      },
      base::TimeDelta(20000));
  loop.Run();
  channel.reset();
  io_thread.Stop();
  return timed_out ? kTimedOut : listener.result();
}
