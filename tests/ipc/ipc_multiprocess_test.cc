// The channel between two real processes: this test is the launcher's end
// (UI loop plus IO thread, server channel proxy), ipc_test_peer the
// worker's.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/message_loop.h"
#include "base/thread.h"
#include "ipc_protocol/channel_id.h"
#include "ipc_protocol/channel_proxy.h"
#include "ipc_protocol/ipc_test_support.h"
#include "platform/process.h"
#include "tests/ipc/sample_messages.h"

namespace {

using namespace std::chrono_literals;

// Each callback records its event and then re-tests the condition RunUntil is waiting on, so a
// test wakes on the event itself and doesn't poll.
class LauncherListener : public IPC::Listener {
 public:
  explicit LauncherListener(base::MessageLoop* loop) : loop_(loop) {}

  bool OnMessageReceived(const IPC::Message& message) override {
    // Stored as a copy, because tests read the messages long after the callback's reference has
    // gone.
    messages.emplace_back(message);
    MaybeQuit();
    return true;
  }
  void OnChannelConnected(int32_t pid) override {
    peer_pid = pid;
    MaybeQuit();
  }
  void OnChannelError() override {
    ++errors;
    MaybeQuit();
  }

  // Runs the loop until `done` holds, or 15 s pass.
  bool RunUntil(std::function<bool()> done) {
    // Set before the loop runs, since MaybeQuit tests this stored condition from the callbacks.
    done_ = std::move(done);
    bool timed_out = false;
    // A condition that already holds skips the loop. Otherwise the run might get no further event
    // and would only end at the time limit.
    if (!done_()) {
      loop_->task_runner()->PostDelayedTask(
          [&] {
            timed_out = true;
            loop_->Quit();
          },
          base::TimeDelta(15000));
      loop_->Run();
    }
    // With done_ empty, MaybeQuit does nothing. Later events are still recorded, but they cannot
    // end a plain loop_.Run() or call a lambda whose captured locals are gone.
    done_ = nullptr;
    // True means only that the wait did not time out. A condition that also accepts errors needs
    // its own check of errors afterwards.
    return !timed_out;
  }

  std::vector<IPC::Message> messages;
  int32_t peer_pid = 0;
  int errors = 0;

 private:
  void MaybeQuit() {
    if (done_ && done_())
      loop_->Quit();
  }

  base::MessageLoop* loop_;
  std::function<bool()> done_;
};

class IpcMultiProcessTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(io_.StartWithOptions({base::MessageLoop::Type::kIO})); }
  void TearDown() override {
    // The proxy was created on io_'s task runner, so it goes first, while that thread still runs.
    channel_.reset();
    if (peer_.IsValid()) {
      int code;
      // A zero time-out only polls: a peer that is still running after a failed test is terminated
      // and not left behind.
      if (!peer_.WaitForExitWithTimeout(base::TimeDelta(0), &code))
        peer_.Terminate(0, true);
    }
    io_.Stop();
  }

  // Creates the server end, then starts the peer with `peer_channel_id`.
  void Start(const std::string& id, const std::string& peer_channel_id,
             const std::string& mode = "exchange") {
    // The server end has to exist before the peer starts. A peer that finds no server gets no
    // channel and exits with 2.
    channel_ = IPC::ChannelProxy::Create(id, IPC::Channel::Mode::kServer, &listener_,
                                         io_.task_runner());
    ASSERT_TRUE(channel_);
    peer_ = platform::LaunchProcess(
        {IPC_TEST_PEER, "--channel=" + peer_channel_id, "--mode=" + mode}, {});
    ASSERT_TRUE(peer_.IsValid());
  }

  int PeerExitCode() {
    // Starts at -1, which is outside the peer's own codes 0 to 4.
    int code = -1;
    EXPECT_TRUE(peer_.WaitForExitWithTimeout(base::TimeDelta(15000), &code));
    return code;
  }

  // Declaration order counts: listener_ takes loop_'s address, and destruction runs in reverse, so
  // dir_ and loop_ outlast the listener, channel and peer.
  IPC::test::ScopedSocketDir dir_;
  base::MessageLoop loop_;
  base::Thread io_{"IOThread"};
  LauncherListener listener_{&loop_};
  std::unique_ptr<IPC::ChannelProxy> channel_;
  platform::Process peer_;
};

TEST_F(IpcMultiProcessTest, EveryMessageCrossesBothWays) {
  const std::string id = IPC::GenerateChannelId("");
  Start(id, id);
  // Sent before the worker has even connected: they wait behind the hello.
  auto to_worker = ipc_test::LauncherToWorkerSamples();
  for (const auto& sample : to_worker)
    ASSERT_TRUE(channel_->Send(std::make_unique<IPC::Message>(*sample)));

  auto from_worker = ipc_test::WorkerToLauncherSamples();
  // 5 echoes plus 6 reports make 11 messages.
  const size_t expected = to_worker.size() + from_worker.size();
  // The error half of the condition ends the wait at once if the channel breaks, and the next
  // assertion then reports it.
  ASSERT_TRUE(listener_.RunUntil(
      [&] { return listener_.messages.size() == expected || listener_.errors > 0; }));
  ASSERT_EQ(0, listener_.errors);
  EXPECT_EQ(peer_.Pid(), listener_.peer_pid);

  // First the worker's echoes of what we sent, then its own reports.
  for (size_t i = 0; i < to_worker.size(); ++i)
    EXPECT_EQ("", ipc_test::DiffFromSample(listener_.messages[i], *to_worker[i])) << "echo " << i;
  for (size_t i = 0; i < from_worker.size(); ++i) {
    // The peer echoes the shutdown message before sending its reports, so report 0 is messages[5].
    EXPECT_EQ("", ipc_test::DiffFromSample(listener_.messages[to_worker.size() + i], *from_worker[i]))
        << "report " << i;
  }

  // Closing our end is how the worker learns to leave.
  channel_.reset();
  EXPECT_EQ(0, PeerExitCode());
}

TEST_F(IpcMultiProcessTest, AWorkerWithTheWrongSecretIsRefused) {
  const std::string id = IPC::GenerateChannelId("");
  // Keeps everything up to and including the backslash and replaces only what follows it. An id
  // that already ends in that "7" gets "8", so the two always differ.
  std::string wrong = id.substr(0, id.find('\\') + 1) + "7";
  if (wrong == id)
    wrong.back() = '8';
  Start(id, wrong);
  ASSERT_TRUE(listener_.RunUntil([&] { return listener_.errors > 0; }));
  // Still the initial 0: OnChannelConnected never ran for the refused peer.
  EXPECT_EQ(0, listener_.peer_pid);
  EXPECT_TRUE(listener_.messages.empty());
  EXPECT_EQ(3, PeerExitCode());  // the channel ended before any message
}

TEST_F(IpcMultiProcessTest, AWorkerThatDiesIsOneChannelError) {
  const std::string id = IPC::GenerateChannelId("");
  Start(id, id, "exit-after-hello");
  ASSERT_TRUE(listener_.RunUntil([&] { return listener_.errors > 0; }));
  // The pid was recorded although the peer left at once, so its hello was handled and this was not
  // a refused connection.
  EXPECT_EQ(peer_.Pid(), listener_.peer_pid);
  EXPECT_EQ(0, PeerExitCode());
  // Sends after the error are refused or dropped, never delivered anywhere.
  channel_->Send(std::make_unique<IPC::Message>(*ipc_test::LauncherToWorkerSamples()[0]));
  // Runs the loop for another 50 ms so that a second error, if there were one, could arrive and be
  // counted.
  loop_.task_runner()->PostDelayedTask(loop_.QuitClosure(), base::TimeDelta(50));
  loop_.Run();
  EXPECT_EQ(1, listener_.errors);
}

TEST_F(IpcMultiProcessTest, AWorkerWithoutAServerHasNoChannel) {
  // Start is bypassed, so nothing listens under this fresh id and the peer's channel creation
  // fails before its loop runs.
  peer_ = platform::LaunchProcess({IPC_TEST_PEER, "--channel=" + IPC::GenerateChannelId("")}, {});
  ASSERT_TRUE(peer_.IsValid());
  EXPECT_EQ(2, PeerExitCode());
}

}  // namespace
