// LocalSocket: a Unix stream socket whose name lives in the user's private
// socket directory, standing where the original platform used a named pipe
// "\\.\pipe\NAME". The IPC channel reaches it through LocalChannel
// (local_channel.h), whose POSIX form runs on it; the second-start doorbell
// uses it directly.
//
//   // Server (launcher): first instance only, one client.
//   platform::LocalSocket listener;
//   int error = 0;
//   if (!platform::LocalSocket::Listen("1234.0.98765432", &listener, &error)) ...
//   // ... once listener.fd() is readable:
//   platform::LocalSocket client;
//   if (listener.Accept(&client, &error) == platform::LocalSocket::Result::kOk) ...
//
//   // Client (worker):
//   platform::LocalSocket socket;
//   if (!platform::LocalSocket::Connect("1234.0.98765432", &socket, &error)) ...
//
// Every socket is non-blocking and close-on-exec. Both ends refuse a peer
// that runs as another user before a single byte is exchanged; the directory
// itself (mode 0700, owned by us) keeps other users from reaching a name.
//
// Thread: any, one at a time. A LocalSocket owns its descriptor; a listening
// socket also owns its name in the directory until it has accepted its
// client or is closed, whichever comes first.
#ifndef PLATFORM_LOCAL_SOCKET_H_
#define PLATFORM_LOCAL_SOCKET_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/local_channel.h"
#include "platform/system_error.h"

namespace platform {

class LocalSocket {
 public:
  enum class Result {
    kOk,
    kWouldBlock,   // nothing to do now; wait for readiness
    kEndOfStream,  // the peer closed its end (reads only)
    kError,        // see the error code
  };

  LocalSocket() = default;
  LocalSocket(LocalSocket&& other) noexcept;
  LocalSocket& operator=(LocalSocket&& other) noexcept;
  LocalSocket(const LocalSocket&) = delete;
  LocalSocket& operator=(const LocalSocket&) = delete;
  ~LocalSocket();

  // The directory that holds the names: $XDG_RUNTIME_DIR/qvgame when
  // XDG_RUNTIME_DIR is set to an absolute path, else /tmp/qvgame-<uid>.
  // Created with mode 0700 when missing. Empty, with one log line, when it
  // cannot be made or exists but is not a directory (a symbolic link is
  // not) owned by us with mode 0700.
  static std::filesystem::path GetPrivateDirectory();

  // A name lives directly in the directory: not empty, not "." or "..", no
  // "/" or NUL, and short enough for a socket address.
  static bool IsValidName(std::string_view name);

  // Binds `name` and listens for one client. Fails with EADDRINUSE when the
  // name exists already (first instance only), EINVAL for a name that
  // IsValidName() refuses, EACCES when the directory is refused.
  static bool Listen(std::string_view name, LocalSocket* listener, int* error);

  // Connects to `name` without waiting and checks that its listener runs as
  // our user (EACCES when not). ENOENT or ECONNREFUSED when nobody listens,
  // EAGAIN when the listener's queue is full.
  static bool Connect(std::string_view name, LocalSocket* socket, int* error);

  // A connected pair in this process (tests and benchmarks).
  static bool CreatePair(LocalSocket* first, LocalSocket* second, int* error);

  // Listening sockets: takes the waiting client. Unless that is
  // kWouldBlock, the listener is closed and its name removed, so nobody can
  // reach the channel after its one client. A client of another user is
  // refused with kError and EACCES.
  Result Accept(LocalSocket* client, int* error);
  // The same, but the listener keeps listening (and its name), for a
  // socket that serves many clients one after the other.
  Result AcceptAnother(LocalSocket* client, int* error);

  // Connected sockets. Transfers what fits now; kOk with `*done` > 0.
  Result Read(void* buffer, size_t size, size_t* done, int* error);
  // Never raises SIGPIPE: a gone peer is kError with EPIPE.
  Result Write(const void* data, size_t size, size_t* done, int* error);
  // The same for several buffers in one call, in order; `*done` counts
  // bytes across them.
  using Buffer = LocalChannel::Buffer;
  Result WriteGather(const Buffer* buffers, size_t count, size_t* done, int* error);

  // Closes the descriptor (and removes a listener's name). Safe to repeat.
  void Close();

  bool is_valid() const { return fd_ >= 0; }
  bool is_listening() const { return !bound_path_.empty(); }
  // The descriptor, for readiness watching by POSIX code (platform/posix/,
  // tests); the socket keeps owning it. Product code uses LocalChannel.
  int fd() const { return fd_; }

 private:
  explicit LocalSocket(int fd) : fd_(fd) {}
  Result AcceptClient(LocalSocket* client, bool keep_listening, int* error);

  int fd_ = -1;
  // Set while a listener owns its name.
  std::string bound_path_;
};

}  // namespace platform

#endif  // PLATFORM_LOCAL_SOCKET_H_
