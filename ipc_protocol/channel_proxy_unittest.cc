/*
 * Runs a server and a client proxy in one process, with their channels on a real IO thread and
 * both listeners on the test thread's loop. Tests send, then wait in LoopListener::RunUntil, which
 * turns the loop until the listener's recorded state satisfies a condition. Listener calls are
 * delivered only while that loop runs, so the recorded fields need no lock. The proxies have to be
 * closed before the IO thread stops, which TearDown sees to.
 */
#include "ipc_protocol/channel_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

#include "base/message_loop.h"
#include "base/thread.h"
#include "ipc_protocol/channel_id.h"
#include "ipc_protocol/ferrow_messages.h"
#include "ipc_protocol/ipc_test_support.h"
#include "ipc_protocol/pickle_iterator.h"

namespace IPC {
namespace {

using namespace std::chrono_literals;

// Runs on the test thread's loop and notes whether each call came there.
class LoopListener : public Listener {
 public:
  explicit LoopListener(base::MessageLoop* loop) : loop_(loop) {}

  bool OnMessageReceived(const Message& message) override {
    Note();
    // The message belongs to the proxy's delivery batch and dies with it, so a copy is stored.
    messages.emplace_back(message);
    // The hook gets the delivered object and not the copy, because the proxy looks at that
    // object's dispatch_error() after this call returns.
    if (on_message)
      on_message(message);
    MaybeQuit();
    return true;
  }
  void OnChannelConnected(int32_t peer_pid) override {
    Note();
    connected = true;
    MaybeQuit();
  }
  void OnChannelError() override {
    Note();
    ++errors;
    MaybeQuit();
  }
  // No quit check is needed: the proxy makes this call in the same task as the message's own, so
  // it is done before the loop can stop.
  void OnBadMessageReceived(const Message& message) override {
    Note();
    bad_types.push_back(message.type());
  }

  // Runs the loop until `done` holds (or 10 s pass).
  bool RunUntil(std::function<bool()> done) {
    done_ = std::move(done);
    // An earlier wait on the shared loop may already have brought what this one waits for; no
    // further call might come to end the loop.
    if (done_())
      return true;
    auto timeout = loop_->task_runner();
    bool timed_out = false;
    timeout->PostDelayedTask(
        [this, &timed_out] {
          timed_out = true;
          loop_->Quit();
        },
        base::TimeDelta(10000));
    loop_->Run();
    done_ = nullptr;
    return !timed_out;
  }

  std::vector<Message> messages;
  std::function<void(const Message&)> on_message;
  std::vector<uint32_t> bad_types;
  bool connected = false;
  int errors = 0;
  bool all_on_loop_thread = true;

 private:
  void Note() {
    // Only failures are recorded, so one call on a wrong thread stays visible to the end of the
    // test.
    if (!loop_->task_runner()->BelongsToCurrentThread())
      all_on_loop_thread = false;
  }
  void MaybeQuit() {
    if (done_ && done_())
      loop_->Quit();
  }

  base::MessageLoop* loop_;
  std::function<bool()> done_;
};

class ChannelProxyTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(io_.StartWithOptions({base::MessageLoop::Type::kIO})); }
  void TearDown() override {
    // Closing a proxy posts the channel's teardown to the IO thread, so both go while that thread
    // still takes tasks.
    server_.reset();
    client_.reset();
    io_.Stop();
  }

  void ConnectBoth() {
    const std::string id = GenerateChannelId("");
    // The server comes first: Create makes its socket before returning, so the name exists when
    // the client connects on the IO thread.
    server_ = ChannelProxy::Create(id, Channel::Mode::kServer, &server_listener_, io_.task_runner());
    client_ = ChannelProxy::Create(id, Channel::Mode::kClient, &client_listener_, io_.task_runner());
    ASSERT_TRUE(server_ && client_);
    ASSERT_TRUE(server_listener_.RunUntil([&] { return server_listener_.connected; }));
    ASSERT_TRUE(client_listener_.RunUntil([&] { return client_listener_.connected; }));
  }

  test::ScopedSocketDir dir_;
  // The loop must exist before ConnectBoth, since Create takes the current thread's default task
  // runner for its listener calls. It is also declared before the listeners, which keep a pointer
  // to it.
  base::MessageLoop loop_;
  base::Thread io_{"io"};
  LoopListener server_listener_{&loop_};
  LoopListener client_listener_{&loop_};
  std::unique_ptr<ChannelProxy> server_;
  std::unique_ptr<ChannelProxy> client_;
};

TEST_F(ChannelProxyTest, EachSendingThreadKeepsItsOrder) {
  ConnectBoth();
  constexpr int kThreads = 4;
  constexpr int kPerThread = 500;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    // The routing id carries the sender's number and the value its position, so the receiver can
    // check each thread by itself.
    senders.emplace_back([this, t] {
      for (int i = 0; i < kPerThread; ++i)
        EXPECT_TRUE(client_->Send(FerrowProcessMsg_DownloadSpeedLimit::Create(t, i)));
    });
  }
  for (std::thread& sender : senders)
    sender.join();
  ASSERT_TRUE(server_listener_.RunUntil(
      [&] { return server_listener_.messages.size() == kThreads * kPerThread; }));
  // Threads may interleave freely. Each counter starts at 0 and steps once per message, so
  // arrivals 0/0, 1/0, 0/1 (thread/value) pass, while 0/1 before 0/0 fails.
  std::map<int, int> next;
  for (const Message& message : server_listener_.messages) {
    int32_t value = -1;
    ASSERT_TRUE(FerrowProcessMsg_DownloadSpeedLimit::Read(message, &value));
    EXPECT_EQ(next[message.routing_id()]++, value) << "thread " << message.routing_id();
  }
  EXPECT_TRUE(server_listener_.all_on_loop_thread);
  EXPECT_TRUE(client_listener_.all_on_loop_thread);
}

TEST_F(ChannelProxyTest, AnUnreadablePayloadIsReportedAsBadAndTheChannelStays) {
  ConnectBoth();
  // Reading the payload inside the callback is what marks a malformed message as bad in time for
  // the proxy's check.
  server_listener_.on_message = [](const Message& message) {
    int32_t code;
    std::u16string text;
    FerrowProcessHostMsg_OutputInfo::Read(message, &code, &text);
  };
  auto cut = std::make_unique<Message>(3, FerrowProcessHostMsg_OutputInfo::kType,
                                       Message::PRIORITY_NORMAL);
  cut->WriteInt(2);  // the text is missing
  ASSERT_TRUE(client_->Send(std::move(cut)));
  // A well-formed message of the same type shows that the channel still works and that only the
  // cut one is reported.
  ASSERT_TRUE(client_->Send(FerrowProcessHostMsg_OutputInfo::Create(3, 2, u"ok")));
  ASSERT_TRUE(server_listener_.RunUntil([&] { return server_listener_.messages.size() == 2; }));
  EXPECT_EQ(std::vector<uint32_t>{FerrowProcessHostMsg_OutputInfo::kType},
            server_listener_.bad_types);
  EXPECT_EQ(0, server_listener_.errors);
}

TEST_F(ChannelProxyTest, PeerGoingAwayIsOneErrorAndCloseSilencesTheListener) {
  ConnectBoth();
  client_->Close();
  // Close() sets the closed flag before it returns, so Send fails at once, whether or not the IO
  // thread has closed the channel yet.
  EXPECT_FALSE(client_->Send(FerrowProcessHostMsg_FinishInfo::Create(1, 0, u"")));
  ASSERT_TRUE(server_listener_.RunUntil([&] { return server_listener_.errors > 0; }));
  EXPECT_FALSE(server_->Send(FerrowProcessMsg_StopDownload::Create(1)) &&
               client_listener_.errors > 0);
  // Let anything still in flight arrive.
  loop_.task_runner()->PostDelayedTask(loop_.QuitClosure(), base::TimeDelta(50));
  loop_.Run();
  EXPECT_EQ(1, server_listener_.errors);
  EXPECT_EQ(0, client_listener_.errors);
  EXPECT_TRUE(client_listener_.messages.empty());
}

TEST_F(ChannelProxyTest, CreationFailsWhenTheNameIsTaken) {
  const std::string id = GenerateChannelId("");
  server_ = ChannelProxy::Create(id, Channel::Mode::kServer, &server_listener_, io_.task_runner());
  ASSERT_TRUE(server_);
  // The first server is still held by server_, so its name stays in use during the second attempt.
  EXPECT_FALSE(
      ChannelProxy::Create(id, Channel::Mode::kServer, &client_listener_, io_.task_runner()));
}

}  // namespace
}  // namespace IPC
