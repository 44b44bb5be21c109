// Channel: one end of the launcher-worker IPC channel over a local channel
// (platform/local_channel.h: a Unix socket on POSIX, where the original
// platform had a named pipe). The channel frames messages and keeps the
// protocol; the local channel moves the bytes on the IO loop and tells the
// channel when bytes arrived, when it can write again and when it closed.
//
//   // On the IO thread (or create elsewhere, then hand over; see below):
//   std::unique_ptr<IPC::Channel> channel =
//       IPC::Channel::Create(channel_id, IPC::Channel::Mode::kServer, &listener);
//   if (!channel || !channel->Connect()) ...
//   channel->Send(std::move(message));
//
// Protocol. Each end's first message is its hello (routing id -2, type
// 0xFFFF): its process id, and from a client whose channel id has a secret,
// that secret. A server with a secret validates the client's hello; any end
// closes the channel when the peer's first message is not a valid hello.
// `OnChannelConnected` follows the peer's hello; other messages go to
// `OnMessageReceived` in order. Reads take up to kReadBufferSize bytes and
// are framed by a ChannelReader. Outgoing messages leave first in, first
// out, one write at a time; what queued up while the local channel was
// full leaves together in one gathered write.
//
// Failures (each logged once, then `OnChannelError` once and the channel is
// closed): the peer goes away or sends what cannot be framed, a read or
// write fails ("pipe error: "), a message over the size limit, a bad or
// missing hello, a peer of another user. A payload its handler cannot read
// is not a channel failure: the channel stays open.
//
// Threads: Create() may run on any thread: a server's socket name then
// exists before the worker is started. From Connect() on, everything runs
// on one thread with an IO message loop, which also destroys the channel.
// The listener is called on that thread and must not destroy the channel
// from inside a call (post the destruction instead); it may call Close().
#ifndef IPC_PROTOCOL_CHANNEL_H_
#define IPC_PROTOCOL_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/weak_ptr.h"
#include "ipc_protocol/channel_reader.h"
#include "ipc_protocol/listener.h"
#include "ipc_protocol/message.h"
#include "ipc_protocol/sender.h"
#include "platform/local_channel.h"

namespace IPC {

class Channel : public Sender,
                public ChannelReader::Delegate,
                public platform::LocalChannel::Delegate {
 public:
  enum class Mode { kServer, kClient };

  static constexpr size_t kReadBufferSize = platform::LocalChannel::kReadChunkSize;
  static constexpr size_t kMaximumMessageSize = ChannelReader::kMaximumMessageSize;

  // Derives pipe name and secret from `channel_id`, creates the server's
  // socket (first instance only) or connects the client's, and queues the
  // hello. Null, with the line "Unable to create pipe "<name>" in server
  // mode" (or client), when that fails. `listener` must outlive the channel.
  static std::unique_ptr<Channel> Create(std::string_view channel_id, Mode mode,
                                         Listener* listener);

  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;
  ~Channel() override;

  // IO thread. Starts the local channel on the thread's IO loop: a server
  // waits for its client, a client starts writing (its hello first) and
  // reading at once.
  bool Connect();

  // IO thread. Queues the message; false (and dropped) once the channel is
  // closed or for a message over the size limit.
  bool Send(std::unique_ptr<Message> message) override;
  // IO thread. Send() for several messages, written out together.
  void SendBatch(std::vector<std::unique_ptr<Message>> messages);

  // IO thread. Closes the local channel and drops queued messages; no
  // listener calls follow.
  void Close();

  Mode mode() const { return mode_; }
  // "\\.\pipe\chrome.<name>": for log lines.
  const std::string& pipe_name() const { return pipe_name_; }
  // 0 until the peer's hello was accepted.
  int32_t peer_pid() const { return peer_pid_; }

 private:
  enum class State {
    kCreated,           // local channel made, hello queued
    kWaitingForClient,  // server: listening
    kConnected,         // connected; hellos may still be under way
    kClosed,
  };

  Channel(Mode mode, std::string pipe_name, uint32_t secret, Listener* listener);

  // ChannelReader::Delegate:
  bool OnFrameRead(const Message& message) override;
  // platform::LocalChannel::Delegate:
  void OnLocalChannelConnected() override;
  bool OnLocalChannelRead(const uint8_t* data, size_t size) override;
  void OnLocalChannelWritable() override;
  void OnLocalChannelClosed(int error) override;

  bool Queue(std::unique_ptr<Message> message);
  // Writes queued messages until done or the local channel is full. False
  // when the channel failed.
  bool WriteQueued();
  bool HandleHello(const Message& hello);

  // Closes and tells the listener, once.
  void CloseWithError();
  // Same, for failures found inside Send(): the listener hears of it from a
  // posted task, not from inside its own call.
  void CloseWithErrorSoon();

  const Mode mode_;
  const std::string pipe_name_;
  const uint32_t secret_;
  Listener* const listener_;

  State state_ = State::kCreated;
  std::unique_ptr<platform::LocalChannel> local_;
  // The local channel refused bytes; they are offered again once it says
  // it can take them.
  bool write_blocked_ = false;

  ChannelReader reader_{this};

  std::deque<std::unique_ptr<Message>> outgoing_;
  size_t front_written_ = 0;  // bytes of outgoing_.front() already written

  bool hello_received_ = false;
  int32_t peer_pid_ = 0;
  bool error_reported_ = false;

  base::WeakPtrFactory<Channel> weak_factory_{this};
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_CHANNEL_H_
