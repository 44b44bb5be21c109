// LocalChannel: one end of a byte stream between two processes of our user,
// driven by the calling thread's IO loop. It is what the IPC channel
// (ipc_protocol/channel.h) runs on, and it hides how the system does I/O:
//
//   Linux    a Unix stream socket (platform/local_socket.h) watched for
//            readiness by the IO loop's epoll pump
//            (platform/posix/local_channel_posix.cc).
//   Windows  the named pipe "\\.\pipe\NAME" with overlapped reads and writes
//            whose completions the IO loop's completion port delivers (a
//            platform/win/local_channel_win.cc implements this interface).
//
// Either way the delegate hears the same four things, on the IO thread:
// the server's client arrived, bytes arrived, the channel can take more
// bytes, the channel closed.
//
//   // Any thread (a server's name exists from here on):
//   int error = 0;
//   std::unique_ptr<platform::LocalChannel> channel =
//       platform::LocalChannel::CreateServer("1234.0.98765432", &error);
//   // On the IO thread, from here to its destruction:
//   channel->Start(&delegate);
//   size_t taken = 0;
//   channel->Write(buffers, count, &taken, &error);  // what it took is gone
//
// Names and their rules are LocalSocket's (IsValidName, the private
// directory); the server takes one client and then gives its name up; both
// ends refuse a peer of another user before a byte is exchanged.
//
// Ownership: the caller owns the LocalChannel; it owns the system's
// connection and, for a server until its client arrives, the name. The
// delegate is borrowed and must outlive the channel's Close() or
// destruction. The delegate may call Write() and Close() from inside its
// calls, but must not destroy the channel there.
#ifndef PLATFORM_LOCAL_CHANNEL_H_
#define PLATFORM_LOCAL_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

class LocalChannel {
 public:
  class Delegate {
   public:
    // Server only: the client arrived and passed the user check. Writing
    // may begin; reading follows this call unless it closed the channel.
    virtual void OnLocalChannelConnected() = 0;
    // The next bytes of the stream, in order. `data` is the channel's own
    // buffer, valid only during the call. Returns false when the delegate
    // wants no more bytes now (it closed the channel).
    virtual bool OnLocalChannelRead(const uint8_t* data, size_t size) = 0;
    // After a Write() that answered kWouldBlock: the channel takes bytes
    // again. Not called while no such Write() is waiting for it.
    virtual void OnLocalChannelWritable() = 0;
    // The stream ended: `error` is 0 when the peer closed its end, else the
    // system's error code (SystemErrorText() in local_socket.h). The
    // delegate is expected to Close(); no other call follows this one.
    virtual void OnLocalChannelClosed(int error) = 0;

   protected:
    virtual ~Delegate() = default;
  };

  enum class WriteResult {
    kOk,          // `*taken` bytes left (maybe fewer than offered)
    kWouldBlock,  // nothing taken now; OnLocalChannelWritable() follows
    kError,       // see the error code; the channel is broken
  };

  struct Buffer {
    const void* data;
    size_t size;
  };

  // Bytes the channel hands its delegate at most per OnLocalChannelRead().
  static constexpr size_t kReadChunkSize = 4096;

  // Binds `name` for one client; fails with the system's error code when
  // the name exists (first instance only), is not a valid name, or the
  // private directory is refused. Any thread.
  static std::unique_ptr<LocalChannel> CreateServer(std::string_view name, int* error);
  // Connects to the server that listens on `name` without waiting; fails
  // when nobody listens there or another user does. Any thread.
  static std::unique_ptr<LocalChannel> CreateClient(std::string_view name, int* error);

  LocalChannel(const LocalChannel&) = delete;
  LocalChannel& operator=(const LocalChannel&) = delete;
  // Closes without telling the delegate.
  virtual ~LocalChannel() = default;

  // Attaches the channel to the calling thread's IO loop
  // (base::MessageLoop::Type::kIO), which must outlive it: a server waits
  // for its client, a client may write and starts reading at once. False
  // when the loop refuses the channel. The IO thread's from here on.
  virtual bool Start(Delegate* delegate) = 0;

  // Connected channels (a client after Start(), a server after
  // OnLocalChannelConnected()). Takes bytes from `buffers` in order; what
  // it took (`*taken`) has left the caller's hands. After kOk the caller
  // offers the rest at once, after kWouldBlock once
  // OnLocalChannelWritable() comes. A peer that is gone is kError, never a
  // signal.
  virtual WriteResult Write(const Buffer* buffers, size_t count, size_t* taken, int* error) = 0;

  // Stops all I/O and releases the connection (and a server's name). No
  // delegate call follows. Safe to repeat.
  virtual void Close() = 0;

 protected:
  LocalChannel() = default;
};

}  // namespace platform

#endif  // PLATFORM_LOCAL_CHANNEL_H_
