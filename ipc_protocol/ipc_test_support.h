// Helpers for the channel's tests (in-process and multi-process): a private
// socket directory per test, a listener that records what it hears and can
// be waited on from another thread, captured log lines, and raw wire bytes
// for peers that do not use our channel code.
#ifndef IPC_PROTOCOL_IPC_TEST_SUPPORT_H_
#define IPC_PROTOCOL_IPC_TEST_SUPPORT_H_

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "ipc_protocol/listener.h"
#include "ipc_protocol/message.h"
#include "platform/local_socket.h"

namespace IPC {
namespace test {

// Points XDG_RUNTIME_DIR at a fresh temporary directory (children inherit
// it) and restores it afterwards.
class ScopedSocketDir {
 public:
  ScopedSocketDir();
  ScopedSocketDir(const ScopedSocketDir&) = delete;
  ScopedSocketDir& operator=(const ScopedSocketDir&) = delete;
  ~ScopedSocketDir();

  // The channel sockets' directory inside it.
  std::filesystem::path socket_dir() const { return root_ / "qvgame"; }

 private:
  std::filesystem::path root_;
  std::optional<std::string> saved_;
};

// Records every listener call; any thread may wait for them.
class RecordingListener : public Listener {
 public:
  struct Event {
    enum Kind { kConnected, kMessage, kError, kBadMessage } kind;
    int32_t peer_pid = 0;
    std::shared_ptr<Message> message;  // kMessage, kBadMessage
  };

  // Runs inside OnMessageReceived (on the listener's thread); its result is
  // what OnMessageReceived returns.
  std::function<bool(const Message&)> on_message;

  bool OnMessageReceived(const Message& message) override;
  void OnChannelConnected(int32_t peer_pid) override;
  void OnChannelError() override;
  void OnBadMessageReceived(const Message& message) override;

  // Waits until `count` events were recorded; false on time-out.
  bool WaitForEvents(size_t count, base::TimeDelta timeout = base::TimeDelta(10000));
  // Waits until an event of `kind` was recorded.
  bool WaitFor(Event::Kind kind, base::TimeDelta timeout = base::TimeDelta(10000));
  std::vector<Event> events() const;
  size_t CountOf(Event::Kind kind) const;

 private:
  void Record(Event event);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> events_;
};

// Captures log lines while it exists (one at a time per process).
class ScopedLogCapture {
 public:
  ScopedLogCapture();
  ScopedLogCapture(const ScopedLogCapture&) = delete;
  ScopedLogCapture& operator=(const ScopedLogCapture&) = delete;
  ~ScopedLogCapture();

  std::vector<std::string> lines() const;
  bool Contains(const std::string& text) const;
};

// Wire bytes built by hand, the way a peer written from the protocol text
// alone would build them.
std::vector<uint8_t> RawFrame(int32_t routing_id, uint32_t type, const std::vector<uint8_t>& payload,
                              uint32_t flags = 2, uint32_t attachments = 0);
std::vector<uint8_t> RawHello(int32_t pid, std::optional<uint32_t> secret);
std::vector<uint8_t> Le32(uint32_t value);
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts);

// Blocking use of a raw socket by a test peer.
bool WriteAll(platform::LocalSocket* socket, const std::vector<uint8_t>& bytes);
// Exactly `size` bytes; false on end of stream, error or time-out.
bool ReadExactly(platform::LocalSocket* socket, size_t size, std::vector<uint8_t>* out,
                 base::TimeDelta timeout = base::TimeDelta(10000));
// True when the peer closes within `timeout`; what arrives meanwhile is dropped.
bool WaitForEndOfStream(platform::LocalSocket* socket,
                        base::TimeDelta timeout = base::TimeDelta(10000));
// Runs `body` in a forked child that has become user 65534 but kept the
// right to pass directory permissions, as a process of another user would
// need to reach a name in our private directory. Returns the child's exit
// code, or nothing when this cannot be set up here (not root, ...). The
// child may only make plain system calls.
std::optional<int> RunAsOtherUser(const std::function<int()>& body);

// The socket name a channel id stands for.
std::string SocketNameFor(const std::string& channel_id);

}  // namespace test
}  // namespace IPC

#endif  // IPC_PROTOCOL_IPC_TEST_SUPPORT_H_
