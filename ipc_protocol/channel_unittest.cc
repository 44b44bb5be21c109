/*
 * Drives Channel over real local sockets in two arrangements: a server end facing a client end, or
 * one end facing a raw socket on which the test writes hand-built frames. Channels are created,
 * used and, once a test is through, destroyed on one IO thread by way of RunOnIO, while the test
 * thread blocks. What a channel reports collects in a RecordingListener; the test thread waits
 * until enough events are there and compares their kinds as a list. Where nothing more may arrive,
 * a short sleep comes before that comparison.
 */
#include "ipc_protocol/channel.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/thread.h"
#include "base/waitable_event.h"
#include "ipc_protocol/channel_id.h"
#include "ipc_protocol/ferrow_messages.h"
#include "ipc_protocol/ipc_test_support.h"
#include "ipc_protocol/pickle_iterator.h"

namespace IPC {
namespace {

using Bytes = std::vector<uint8_t>;
using Event = test::RecordingListener::Event;
using test::Concat;
using test::Le32;
using test::RawFrame;
using test::RawHello;
using namespace std::chrono_literals;

// Channels live on a real IO thread; the test thread plays the raw peer
// where one is needed.
class ChannelTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(io_.StartWithOptions({base::MessageLoop::Type::kIO})); }
  // The channels go first, on the thread they were connected on, because RunOnIO needs that thread
  // to be running. Both pointers are null afterwards, so destroying the fixture runs no Channel
  // destructor on the test thread.
  void TearDown() override {
    RunOnIO([&] {
      server_.reset();
      client_.reset();
    });
    io_.Stop();
  }

  // Blocks until the task has run, which is what lets callers capture locals by reference. Calling
  // it from the IO thread itself would deadlock: the thread would wait for a task only it can run.
  void RunOnIO(std::function<void()> task) {
    base::WaitableEvent done;
    io_.task_runner()->PostTask([&] {
      task();
      done.Signal();
    });
    done.Wait();
  }

  void ConnectBoth() {
    const std::string id = GenerateChannelId("");
    // The server must come first, since it creates the socket name the client connects to. Neither
    // call waits for the hellos to be exchanged; messages sent right away queue behind them.
    server_ = Open(id, Channel::Mode::kServer, &server_listener_);
    client_ = Open(id, Channel::Mode::kClient, &client_listener_);
    ASSERT_TRUE(server_ && client_);
  }

  // From the client: message i routed as i and holding text_of(i), with one
  // Send() each or all in one SendBatch().
  void SendTexts(int count, const std::function<std::string(int)>& text_of, bool batch) {
    // One task queues everything, so the IO loop handles no socket event between two sends.
    RunOnIO([&] {
      std::vector<std::unique_ptr<Message>> messages;
      for (int i = 0; i < count; ++i) {
        // The type is that of FerrowProcessHostMsg_OutputInfo, but the payload is a bare string,
        // which ExpectTexts takes out with ReadString and not with that class's Read().
        auto message = std::make_unique<Message>(i, 0x3002A, Message::PRIORITY_NORMAL);
        message->WriteString(text_of(i));
        if (batch)
          messages.push_back(std::move(message));
        else
          EXPECT_TRUE(client_->Send(std::move(message)));
      }
      if (batch)
        client_->SendBatch(std::move(messages));
    });
  }

  // The server got them all after its hello, whole and in order, and no error.
  void ExpectTexts(int count, const std::function<std::string(int)>& text_of) {
    ASSERT_TRUE(server_listener_.WaitForEvents(1 + count, base::TimeDelta(30000)));
    std::vector<Event> events = server_listener_.events();
    ASSERT_EQ(events.size(), static_cast<size_t>(1 + count));
    for (int i = 0; i < count; ++i) {
      // Event 0 is kConnected, so message i sits at index 1 + i.
      const Message& message = *events[1 + i].message;
      // Fatal checks end the loop at the first mismatch; a single lost message would otherwise
      // shift all later ones and report a failure for each.
      ASSERT_EQ(i, message.routing_id());
      PickleIterator iter(message);
      std::string text;
      ASSERT_TRUE(iter.ReadString(&text));
      ASSERT_EQ(text_of(i), text) << i;
    }
    EXPECT_EQ(0u, server_listener_.CountOf(Event::kError));
  }

  // Creates and connects our end on the IO thread.
  std::unique_ptr<Channel> Open(const std::string& id, Channel::Mode mode, Listener* listener) {
    std::unique_ptr<Channel> channel;
    RunOnIO([&] {
      channel = Channel::Create(id, mode, listener);
      // A channel that was created but cannot connect is destroyed inside the same task, still on
      // the IO thread. Callers see null for either failure.
      if (channel && !channel->Connect())
        channel.reset();
    });
    return channel;
  }

  // The lambda moves from the parameter, which lives until RunOnIO returns. It has to capture by
  // reference: std::function needs a copyable callable, and a lambda that owns a unique_ptr is not
  // one. A refused send fails the test.
  void SendOnIO(Channel* channel, std::unique_ptr<Message> message) {
    RunOnIO([&] { EXPECT_TRUE(channel->Send(std::move(message))); });
  }

  // Reduces events to their kinds, so that one comparison checks order and count together.
  static std::vector<Event::Kind> Kinds(const std::vector<Event>& events) {
    std::vector<Event::Kind> kinds;
    for (const Event& event : events)
      kinds.push_back(event.kind);
    return kinds;
  }

  // Declared first and so destroyed last: the directory outlives the thread and both channels.
  test::ScopedSocketDir dir_;
  base::Thread io_{"io"};
  // Channels are handed plain pointers to the listeners, which therefore stand before them and
  // outlive them.
  test::RecordingListener server_listener_;
  test::RecordingListener client_listener_;
  std::unique_ptr<Channel> server_;
  std::unique_ptr<Channel> client_;
};

// Both ends live in this process, which is why the expected peer id is getpid(). The socket file
// must exist while the server waits and be gone once it has accepted its client.
TEST_F(ChannelTest, OurTwoEndsConnectAndKeepMessageOrder) {
  const std::string id = GenerateChannelId("");
  server_ = Open(id, Channel::Mode::kServer, &server_listener_);
  ASSERT_TRUE(server_);
  const std::string name = test::SocketNameFor(id);
  EXPECT_TRUE(std::filesystem::exists(dir_.socket_dir() / name));

  // Sent before any client exists: they wait behind the hello.
  SendOnIO(server_.get(), FerrowProcessMsg_StopDownload::Create(1));
  SendOnIO(server_.get(), FerrowProcessMsg_StopDownload::Create(2));

  client_ = Open(id, Channel::Mode::kClient, &client_listener_);
  ASSERT_TRUE(client_);
  for (int i = 10; i < 13; ++i)
    SendOnIO(client_.get(), FerrowProcessHostMsg_FinishInfo::Create(i, 0, u""));

  // Four events are kConnected and the reports 10, 11 and 12; three are kConnected and the stops 1
  // and 2.
  ASSERT_TRUE(server_listener_.WaitForEvents(4));
  ASSERT_TRUE(client_listener_.WaitForEvents(3));
  std::vector<Event> at_server = server_listener_.events();
  std::vector<Event> at_client = client_listener_.events();
  ASSERT_EQ((std::vector<Event::Kind>{Event::kConnected, Event::kMessage, Event::kMessage,
                                      Event::kMessage}),
            Kinds(at_server));
  EXPECT_EQ(getpid(), at_server[0].peer_pid);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(10 + i, at_server[1 + i].message->routing_id());
  ASSERT_EQ((std::vector<Event::Kind>{Event::kConnected, Event::kMessage, Event::kMessage}),
            Kinds(at_client));
  EXPECT_EQ(1, at_client[1].message->routing_id());
  EXPECT_EQ(2, at_client[2].message->routing_id());

  // The name went with the accepted client: nobody else can connect.
  EXPECT_FALSE(std::filesystem::exists(dir_.socket_dir() / name));
  EXPECT_EQ(getpid(), server_->peer_pid());
}

// A peer built from the protocol text alone, driving a validating server.
TEST_F(ChannelTest, HandshakeAndHostileClients) {
  // The raw peer claims this process id in its hello, and the server is expected to report it as
  // claimed, although the peer really runs inside the test process.
  const int32_t pid = 4242;
  // Code 0 and an empty text: 8 bytes of payload, 28 with the 20-byte header.
  const Bytes report = RawFrame(7, 0x3002E, Concat({Le32(0), Le32(0)}));
  struct Case {
    const char* what;
    // A function and not plain bytes, because each case gets a fresh id, and with it a secret
    // unknown when the table is built.
    std::function<Bytes(uint32_t secret)> bytes;
    bool close_after_writing;
    std::vector<Event::Kind> expected;
  };
  // Where a good frame goes along with the bad one, a server that carried on would add a
  // kConnected or kMessage and break the expected list.
  const Case cases[] = {
      {"hello with the secret, then a report",
       [&](uint32_t secret) { return Concat({RawHello(pid, secret), report}); }, false,
       {Event::kConnected, Event::kMessage}},
      {"wrong secret", [&](uint32_t secret) { return Concat({RawHello(pid, secret + 1), report}); },
       false, {Event::kError}},
      {"hello without the secret", [&](uint32_t) { return Concat({RawHello(pid, {}), report}); },
       false, {Event::kError}},
      {"hello without a process id", [&](uint32_t) { return RawFrame(-2, 0xFFFF, {}); }, false,
       {Event::kError}},
      {"a report before the hello",
       [&](uint32_t secret) { return Concat({report, RawHello(pid, secret)}); }, false,
       {Event::kError}},
      {"a channel-internal message before the hello",
       [&](uint32_t secret) { return Concat({RawFrame(-2, 0xFFFE, {}), RawHello(pid, secret)}); },
       false, {Event::kError}},
      {"garbage", [](uint32_t) {
         // These 35 bytes are more than a whole header. The peer stays open and sends nothing
         // further, so the server has to raise the error from them alone.
         std::string text = "GET / HTTP/1.1\r\nHost: localhost\r\n\r\n";
         return Bytes(text.begin(), text.end());
       },
       false, {Event::kError}},
      {"hello, half a report, end of stream",
       [&](uint32_t secret) {
         // 25 bytes are the 20-byte header and 5 of the 8 payload bytes, so the stream ends inside
         // a frame.
         return Concat({RawHello(pid, secret), Bytes(report.begin(), report.begin() + 25)});
       },
       true, {Event::kConnected, Event::kError}},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared ahead of the server, which keeps using it until the reset at the end of the loop
    // body.
    test::RecordingListener listener;
    const std::string id = GenerateChannelId("");
    std::string pipe_name;
    uint32_t secret = 0;
    // Takes the secret back out of the generated id, so that the raw peer can put it, or a wrong
    // one, into its hello.
    ASSERT_TRUE(PipeNameForChannelId(id, &pipe_name, &secret));
    std::unique_ptr<Channel> server = Open(id, Channel::Mode::kServer, &listener);
    ASSERT_TRUE(server);

    platform::LocalSocket peer;
    int error = 0;
    ASSERT_TRUE(platform::LocalSocket::Connect(test::SocketNameFor(id), &peer, &error));
    ASSERT_TRUE(test::WriteAll(&peer, c.bytes(secret)));

    // The server's hello comes first whatever we sent, byte for byte.
    Bytes hello;
    // 24 bytes are a 20-byte header and a 4-byte payload. Size 4, routing id -2 and type 0xFFFF
    // fill bytes 0 to 11; byte 12 must be 2, while 13 to 15 go unchecked; 16 to 19 are zero, and
    // 20 to 23 hold the server's process id.
    ASSERT_TRUE(test::ReadExactly(&peer, 24, &hello));
    EXPECT_EQ(Concat({Le32(4), Le32(0xFFFFFFFE), Le32(0xFFFF)}), Bytes(hello.begin(), hello.begin() + 12));
    EXPECT_EQ(2u, hello[12] & 0xFF);
    EXPECT_EQ(Concat({Le32(0), Le32(static_cast<uint32_t>(getpid()))}), Bytes(hello.begin() + 16, hello.end()));

    // Closing only now, after the server's hello was read, keeps that check valid for this case as
    // well.
    if (c.close_after_writing)
      peer.Close();
    ASSERT_TRUE(listener.WaitForEvents(c.expected.size()));
    if (c.expected.back() == Event::kError) {
      // Closed for good: the peer sees the end, and nothing else arrives.
      if (!c.close_after_writing) {
        EXPECT_TRUE(test::WaitForEndOfStream(&peer));
      }
      // WaitForEvents is done as soon as the count is reached, so a surplus event needs this pause
      // to show up in the list compared below.
      std::this_thread::sleep_for(20ms);
    }
    std::vector<Event> events = listener.events();
    EXPECT_EQ(c.expected, Kinds(events));
    if (events[0].kind == Event::kConnected) {
      EXPECT_EQ(pid, events[0].peer_pid);
    }
    // The server has to go on the IO thread and before the listener leaves scope.
    RunOnIO([&] { server.reset(); });
  }
}

TEST_F(ChannelTest, APeerOfAnotherUserIsRefusedBeforeItsHello) {
  const std::string id = GenerateChannelId("");
  std::string pipe_name;
  uint32_t secret = 0;
  ASSERT_TRUE(PipeNameForChannelId(id, &pipe_name, &secret));
  const std::string path = (dir_.socket_dir() / test::SocketNameFor(id)).string();
  // The hello carries the right secret, which leaves the peer's user as the only ground for
  // refusing it.
  const Bytes hello = RawHello(77, secret);
  server_ = Open(id, Channel::Mode::kServer, &server_listener_);
  ASSERT_TRUE(server_);
  // An empty result means that no other user could be used, and the test is skipped. 1 means the
  // peer never connected, which would make the refusal meaningless. MSG_NOSIGNAL turns a write to
  // a closed socket into an error instead of a SIGPIPE that would kill the peer.
  std::optional<int> peer = test::RunAsOtherUser([&] {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // The braces zero the structure, so copying the path without its terminator still leaves a
    // terminated string, provided the path is shorter than sun_path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.c_str(), path.size());
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
      return 1;
    // The server may have refused us already: then this write fails.
    send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
    return 0;
  });
  if (!peer)
    GTEST_SKIP() << "needs root to run a peer as another user";
  ASSERT_EQ(0, *peer);
  ASSERT_TRUE(server_listener_.WaitForEvents(1));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(std::vector<Event::Kind>{Event::kError}, Kinds(server_listener_.events()));
}

TEST_F(ChannelTest, WithoutASecretAProcessIdAloneIsEnough) {
  // There is no backslash part and so no secret. Such an id is its own socket name, and a hello
  // with just a process id is accepted.
  const std::string id = std::to_string(getpid()) + ".77.12345";
  server_ = Open(id, Channel::Mode::kServer, &server_listener_);
  ASSERT_TRUE(server_);
  platform::LocalSocket peer;
  int error = 0;
  ASSERT_TRUE(platform::LocalSocket::Connect(test::SocketNameFor(id), &peer, &error));
  EXPECT_EQ(id, test::SocketNameFor(id));
  ASSERT_TRUE(test::WriteAll(&peer, RawHello(99, {})));
  ASSERT_TRUE(server_listener_.WaitFor(Event::kConnected));
  EXPECT_EQ(99, server_listener_.events()[0].peer_pid);
}

// What our client puts on the wire, seen by a raw server.
TEST_F(ChannelTest, ClientHelloCarriesTheSecretOnlyWhenTheIdHasOne) {
  struct Case {
    std::string id;
    Bytes expected_payload;
  };
  const Bytes pid = Le32(static_cast<uint32_t>(getpid()));
  // The first id yields 8 bytes, the process id and then 31337; the second yields the 4 bytes of
  // the process id alone.
  const Case cases[] = {
      {"5.6.7890\\31337", Concat({pid, Le32(31337)})},
      {"5.6.7890", pid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    test::RecordingListener listener;
    platform::LocalSocket listening;
    int error = 0;
    // The raw server has to listen before the client is opened, or its Connect() would find
    // nobody. Once Open returns, the connection is already pending and a single Accept takes it.
    ASSERT_TRUE(platform::LocalSocket::Listen(test::SocketNameFor(c.id), &listening, &error));
    std::unique_ptr<Channel> client = Open(c.id, Channel::Mode::kClient, &listener);
    ASSERT_TRUE(client);
    platform::LocalSocket peer;
    ASSERT_EQ(platform::LocalSocket::Result::kOk, listening.Accept(&peer, &error));
    Bytes header, payload;
    ASSERT_TRUE(test::ReadExactly(&peer, 20, &header));
    EXPECT_EQ(Concat({Le32(c.expected_payload.size()), Le32(0xFFFFFFFE), Le32(0xFFFF)}),
              Bytes(header.begin(), header.begin() + 12));
    ASSERT_TRUE(test::ReadExactly(&peer, c.expected_payload.size(), &payload));
    EXPECT_EQ(c.expected_payload, payload);

    // A client is as strict: a report before the server's hello ends it.
    ASSERT_TRUE(test::WriteAll(&peer, RawFrame(3, 0x30022, {})));
    ASSERT_TRUE(listener.WaitForEvents(1));
    // The lone kError also shows that the client never reported itself connected.
    EXPECT_EQ(std::vector<Event::Kind>{Event::kError}, Kinds(listener.events()));
    RunOnIO([&] { client.reset(); });
  }
}

TEST_F(ChannelTest, OurClientWithTheWrongSecretIsTurnedAway) {
  const std::string id = GenerateChannelId("");
  // Keeps everything through the backslash and swaps the secret: "5.6.7890\31337" would become
  // "5.6.7890\1". Both ids thus lead to the same socket. Should the real secret be 1, the next
  // line picks 2.
  std::string wrong = id.substr(0, id.find('\\') + 1) + "1";
  if (wrong == id)
    wrong.back() = '2';
  server_ = Open(id, Channel::Mode::kServer, &server_listener_);
  client_ = Open(wrong, Channel::Mode::kClient, &client_listener_);
  // The client opens successfully despite its secret, because the server judges that only when it
  // reads the hello.
  ASSERT_TRUE(server_ && client_);
  // The server may already have read the wrong hello and closed: then the
  // send fails, which is as good. Either way nothing reaches its listener.
  RunOnIO([&] { client_->Send(FerrowProcessHostMsg_FinishInfo::Create(1, 0, u"")); });
  ASSERT_TRUE(server_listener_.WaitFor(Event::kError));
  // Only kError is awaited here and the client's list is not compared: the server's own hello may
  // have arrived first and given it a kConnected.
  ASSERT_TRUE(client_listener_.WaitFor(Event::kError));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(std::vector<Event::Kind>{Event::kError}, Kinds(server_listener_.events()));
}

TEST_F(ChannelTest, APayloadCutShortFailsThatMessageOnly) {
  std::vector<bool> read_results;  // written on the IO thread before each event
  // Decoding happens in the callback, where the message is at hand; the results then line up with
  // the order of arrival.
  server_listener_.on_message = [&](const Message& message) {
    int32_t code;
    std::u16string text;
    read_results.push_back(FerrowProcessHostMsg_OutputInfo::Read(message, &code, &text));
    return true;
  };
  const std::string id = GenerateChannelId("");
  std::string pipe_name;
  uint32_t secret = 0;
  ASSERT_TRUE(PipeNameForChannelId(id, &pipe_name, &secret));
  server_ = Open(id, Channel::Mode::kServer, &server_listener_);
  ASSERT_TRUE(server_);
  platform::LocalSocket peer;
  int error = 0;
  ASSERT_TRUE(platform::LocalSocket::Connect(test::SocketNameFor(id), &peer, &error));
  // The first text claims 4 UTF-16 units, 8 bytes, but 2 bytes follow, so Read() fails. The second
  // claims one unit and has it, with 2 bytes of padding. Both frames are well formed as frames, so
  // the channel delivers each and stays open.
  ASSERT_TRUE(test::WriteAll(
      &peer, Concat({RawHello(1, secret),
                     RawFrame(5, 0x3002A, Concat({Le32(0), Le32(4), {'a', 0}})),  // text cut
                     RawFrame(5, 0x3002A, Concat({Le32(0), Le32(1), {'a', 0, 0, 0}}))})));
  ASSERT_TRUE(server_listener_.WaitForEvents(3));
  EXPECT_EQ((std::vector<Event::Kind>{Event::kConnected, Event::kMessage, Event::kMessage}),
            Kinds(server_listener_.events()));
  EXPECT_EQ((std::vector<bool>{false, true}), read_results);
}

TEST_F(ChannelTest, BigMessagesArriveWholeThroughAFullSocket) {
  ConnectBoth();
  constexpr int kCount = 24;
  // Each message is 1 MiB of a single letter, 'a' to 'x' for 24 messages, so a piece that lands in
  // the wrong message shows up as a foreign letter.
  auto text_of = [](int i) { return std::string(1 << 20, static_cast<char>('a' + i)); };
  // All queued in one go: most writes find the socket full.
  SendTexts(kCount, text_of, false);
  ExpectTexts(kCount, text_of);
}

// A batch of small messages of uneven sizes leaves in gathered writes, many
// messages to a write and more than the socket holds at once; each arrives
// whole, once, in order.
TEST_F(ChannelTest, ABatchOfSmallMessagesArrivesWholeAndInOrder) {
  ConnectBoth();
  constexpr int kCount = 20000;
  auto text_of = [](int i) {
    // Lengths run from 1 to 301: message 0 has 1 byte, message 1 has 38, message 9 has 33. As 37
    // and 301 share no factor, all 301 lengths occur before one repeats. Neighbours differ in
    // letter too, so a swap or a shifted boundary is noticed.
    return std::string(1 + (i * 37) % 301, static_cast<char>('a' + i % 26));
  };
  SendTexts(kCount, text_of, true);
  ExpectTexts(kCount, text_of);
}

TEST_F(ChannelTest, CreationFailuresAreLoggedWithoutTheSecret) {
  // Capturing starts before the first Open, so the log of the successful creation is searched for
  // the secret as well.
  test::ScopedLogCapture log;
  const std::string id = GenerateChannelId("");
  std::string pipe_name;
  uint32_t secret = 0;
  ASSERT_TRUE(PipeNameForChannelId(id, &pipe_name, &secret));
  server_ = Open(id, Channel::Mode::kServer, &server_listener_);
  ASSERT_TRUE(server_);

  // First instance only.
  EXPECT_FALSE(Open(id, Channel::Mode::kServer, &client_listener_));
  EXPECT_TRUE(log.Contains("Unable to create pipe \"" + pipe_name + "\" in server mode"));
  // Nobody serves this name.
  EXPECT_FALSE(Open("1.2.3\\4", Channel::Mode::kClient, &client_listener_));
  // For the id "1.2.3\4" the logged name stops at "1.2.": neither the 4 behind the backslash nor
  // the 3 before it appears.
  EXPECT_TRUE(log.Contains("Unable to create pipe \"\\\\.\\pipe\\chrome.1.2.\" in client mode"));
  // A name that would leave the socket directory.
  EXPECT_FALSE(Open("../../etc/x", Channel::Mode::kClient, &client_listener_));
  for (const std::string& line : log.lines())
    EXPECT_EQ(std::string::npos, line.find(std::to_string(secret))) << line;
}

TEST_F(ChannelTest, PeerLeavingIsOneErrorAndCloseIsSilent) {
  const std::string id = GenerateChannelId("");
  server_ = Open(id, Channel::Mode::kServer, &server_listener_);
  client_ = Open(id, Channel::Mode::kClient, &client_listener_);
  ASSERT_TRUE(server_ && client_);
  // Both handshakes must be complete before the close; otherwise the server's error could stem
  // from a broken handshake and not from a peer that left.
  ASSERT_TRUE(server_listener_.WaitFor(Event::kConnected));
  ASSERT_TRUE(client_listener_.WaitFor(Event::kConnected));
  RunOnIO([&] { client_->Close(); });
  ASSERT_TRUE(server_listener_.WaitFor(Event::kError));
  // Both ends now refuse to send, the server after its error and the client after its own Close().
  // Neither refusal may raise an event, as the counts below confirm.
  RunOnIO([&] {
    EXPECT_FALSE(server_->Send(FerrowProcessMsg_StopDownload::Create(1)));
    EXPECT_FALSE(client_->Send(FerrowProcessHostMsg_FinishInfo::Create(1, 0, u"")));
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(1u, server_listener_.CountOf(Event::kError));
  EXPECT_EQ(0u, client_listener_.CountOf(Event::kError));
}

}  // namespace
}  // namespace IPC
