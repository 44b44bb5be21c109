// The LocalChannel contract as its delegate sees it, whatever drives it:
// connection, bytes in order, "can write" after a refused write, closing.
#include "platform/local_channel.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/message_loop.h"
#include "base/task_runner.h"
#include "platform/current_process.h"
#include "platform/process.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

std::string UniqueName() {
  static int counter = 0;
  return "local-channel-test-" + std::to_string(CurrentProcessId()) + "-" +
         std::to_string(++counter);
}

// Records what a channel tells its delegate; can be asked to close the
// channel from inside a read.
class Recorder : public LocalChannel::Delegate {
 public:
  void OnLocalChannelConnected() override { events.push_back("connected"); }
  bool OnLocalChannelRead(const uint8_t* data, size_t size) override {
    EXPECT_LE(size, LocalChannel::kReadChunkSize);
    bytes.append(reinterpret_cast<const char*>(data), size);
    ++reads;
    if (close_on_read) {
      channel->Close();
      return false;
    }
    return true;
  }
  void OnLocalChannelWritable() override {
    events.push_back("writable");
    if (on_writable)
      on_writable();
  }
  void OnLocalChannelClosed(int error) override {
    events.push_back(error == 0 ? "closed" : "error");
    channel->Close();
  }

  LocalChannel* channel = nullptr;
  std::vector<std::string> events;
  std::string bytes;
  int reads = 0;
  bool close_on_read = false;
  std::function<void()> on_writable;
};

// Runs the loop until `done` holds, at most a bounded number of rounds.
template <typename Predicate>
bool RunUntil(base::MessageLoop* loop, Predicate done) {
  for (int round = 0; round < 2000 && !done(); ++round) {
    loop->task_runner()->PostDelayedTask([] {}, 1ms);
    loop->RunUntilIdle();
  }
  return done();
}

LocalChannel::WriteResult WriteText(LocalChannel* channel, const std::string& text, size_t* taken) {
  LocalChannel::Buffer buffer = {text.data(), text.size()};
  int error = 0;
  return channel->Write(&buffer, 1, taken, &error);
}

struct Pair {
  std::string name;
  std::unique_ptr<LocalChannel> server;
  std::unique_ptr<LocalChannel> client;
  Recorder at_server;
  Recorder at_client;
};

// A server and its client, both started on the current IO loop; the client
// has written `early` before the server started.
void MakePair(Pair* pair, const std::string& early) {
  pair->name = UniqueName();
  int error = 0;
  pair->server = LocalChannel::CreateServer(pair->name, &error);
  ASSERT_TRUE(pair->server) << error;
  pair->client = LocalChannel::CreateClient(pair->name, &error);
  ASSERT_TRUE(pair->client) << error;
  pair->at_server.channel = pair->server.get();
  pair->at_client.channel = pair->client.get();
  ASSERT_TRUE(pair->client->Start(&pair->at_client));
  if (!early.empty()) {
    size_t taken = 0;
    ASSERT_EQ(LocalChannel::WriteResult::kOk, WriteText(pair->client.get(), early, &taken));
    ASSERT_EQ(early.size(), taken);
  }
  ASSERT_TRUE(pair->server->Start(&pair->at_server));
}

TEST(LocalChannelTest, ServerHearsItsClientThenWhatItWroteEarlyThenItsEnd) {
  base::MessageLoop loop(base::MessageLoop::Type::kIO);
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(MakePair(&pair, "hello"));
  ASSERT_TRUE(RunUntil(&loop, [&] { return pair.at_server.bytes == "hello"; }));
  ASSERT_FALSE(pair.at_server.events.empty());
  EXPECT_EQ("connected", pair.at_server.events.front());

  // The server's name went with its one client.
  int error = 0;
  EXPECT_EQ(nullptr, LocalChannel::CreateClient(pair.name, &error));
  EXPECT_NE(0, error);

  pair.client->Close();
  ASSERT_TRUE(RunUntil(&loop, [&] { return pair.at_server.events.size() == 2; }));
  EXPECT_EQ((std::vector<std::string>{"connected", "closed"}), pair.at_server.events);
  EXPECT_TRUE(pair.at_client.events.empty()) << "Close() is not reported to its own delegate";
}

TEST(LocalChannelTest, ASecondServerOfTheSameNameIsRefused) {
  const std::string name = UniqueName();
  int error = 0;
  auto first = LocalChannel::CreateServer(name, &error);
  ASSERT_TRUE(first);
  EXPECT_EQ(nullptr, LocalChannel::CreateServer(name, &error));
  EXPECT_NE(0, error);
}

TEST(LocalChannelTest, ARefusedWriteIsFollowedByWritableOnceThePeerReads) {
  base::MessageLoop loop(base::MessageLoop::Type::kIO);
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(MakePair(&pair, ""));
  ASSERT_TRUE(RunUntil(&loop, [&] { return !pair.at_server.events.empty(); }));

  // Fill the stream until it refuses: nothing is read on the client yet
  // because the loop does not run.
  const std::string block(64 * 1024, 'x');
  std::string sent;
  for (int i = 0; i < 1000; ++i) {
    size_t taken = 0;
    LocalChannel::WriteResult result = WriteText(pair.server.get(), block, &taken);
    sent.append(block, 0, taken);
    if (result == LocalChannel::WriteResult::kWouldBlock)
      break;
    ASSERT_EQ(LocalChannel::WriteResult::kOk, result);
  }
  ASSERT_GT(sent.size(), 0u);
  EXPECT_EQ((std::vector<std::string>{"connected"}), pair.at_server.events);

  // Once the client has read, the server may write again; what it writes
  // then follows in order.
  pair.at_server.on_writable = [&] {
    size_t taken = 0;
    if (WriteText(pair.server.get(), "tail", &taken) == LocalChannel::WriteResult::kOk)
      sent.append("tail", taken);
  };
  ASSERT_TRUE(RunUntil(&loop, [&] {
    return pair.at_server.events.size() >= 2 && pair.at_client.bytes.size() == sent.size();
  }));
  EXPECT_EQ("writable", pair.at_server.events[1]);
  EXPECT_EQ(2u, pair.at_server.events.size()) << "writable only after a refused write";
  EXPECT_EQ(sent, pair.at_client.bytes);
  EXPECT_EQ("tail", pair.at_client.bytes.substr(pair.at_client.bytes.size() - 4));
}

TEST(LocalChannelTest, ClosingInsideAReadEndsTheCalls) {
  base::MessageLoop loop(base::MessageLoop::Type::kIO);
  Pair pair;
  ASSERT_NO_FATAL_FAILURE(MakePair(&pair, std::string(3 * LocalChannel::kReadChunkSize, 'y')));
  pair.at_server.close_on_read = true;
  ASSERT_TRUE(RunUntil(&loop, [&] { return pair.at_server.reads > 0; }));
  loop.task_runner()->PostDelayedTask([&] { loop.Quit(); }, 20ms);
  loop.Run();
  EXPECT_EQ(1, pair.at_server.reads);
  EXPECT_EQ((std::vector<std::string>{"connected"}), pair.at_server.events);
  size_t taken = 0;
  EXPECT_EQ(LocalChannel::WriteResult::kError, WriteText(pair.server.get(), "late", &taken));
}

}  // namespace
}  // namespace platform
