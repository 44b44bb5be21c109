// LocalChannel on POSIX: a LocalSocket watched for readiness by the IO
// loop's pump. Readiness says "you may read/write now"; this class turns it
// into the interface's events (bytes arrived, can write, closed) by doing
// the reads and writes itself.
#include "platform/local_channel.h"

#include <errno.h>

#include <utility>

#include "base/logging.h"
#include "base/message_pump_for_io.h"
#include "platform/local_socket.h"

namespace platform {

namespace {

// Reads per readiness callback before the loop looks at other work again,
// so a peer that writes without pause cannot starve the IO thread.
constexpr int kMaxReadsPerCallback = 16;

class LocalChannelPosix final : public LocalChannel, public base::FdWatcher {
 public:
  LocalChannelPosix(LocalSocket listen_socket, LocalSocket socket)
      : listen_socket_(std::move(listen_socket)),
        socket_(std::move(socket)),
        read_buffer_(new uint8_t[kReadChunkSize]) {}
  ~LocalChannelPosix() override { Close(); }

  bool Start(Delegate* delegate) override;
  WriteResult Write(const Buffer* buffers, size_t count, size_t* taken, int* error) override;
  void Close() override;

 private:
  enum class State {
    kCreated,
    kWaitingForClient,  // server: listening
    kConnected,
    kClosed,
  };

  // base::FdWatcher:
  void OnFileCanReadWithoutBlocking(int fd) override;
  void OnFileCanWriteWithoutBlocking(int fd) override;

  void AcceptClient();
  void ReadAvailable();
  // Watches the connected socket for reading, and for writing too when
  // `for_writing`.
  bool WatchSocket(bool for_writing);

  State state_ = State::kCreated;
  Delegate* delegate_ = nullptr;
  LocalSocket listen_socket_;  // server, until the client is accepted
  LocalSocket socket_;
  base::FdWatchController watch_;
  bool watching_writes_ = false;
  // A Write() answered kWouldBlock since the last OnLocalChannelWritable().
  bool write_blocked_ = false;
  std::unique_ptr<uint8_t[]> read_buffer_;
};

bool LocalChannelPosix::Start(Delegate* delegate) {
  CHECK(delegate);
  if (state_ != State::kCreated)
    return false;
  delegate_ = delegate;
  if (listen_socket_.is_valid()) {
    state_ = State::kWaitingForClient;
    // A client that connected already makes the socket readable at once.
    return base::CurrentIOPump()->WatchFileDescriptor(listen_socket_.fd(), /*persistent=*/true,
                                                      base::WatchMode::kRead, &watch_, this);
  }
  state_ = State::kConnected;
  return WatchSocket(false);
}

bool LocalChannelPosix::WatchSocket(bool for_writing) {
  if (watching_writes_ && !for_writing) {
    // Watch modes only widen; narrowing means watching anew.
    watch_.StopWatchingFileDescriptor();
  }
  watching_writes_ = for_writing;
  return base::CurrentIOPump()->WatchFileDescriptor(
      socket_.fd(), /*persistent=*/true,
      for_writing ? base::WatchMode::kReadWrite : base::WatchMode::kRead, &watch_, this);
}

LocalChannel::WriteResult LocalChannelPosix::Write(const Buffer* buffers,
                                                   size_t count,
                                                   size_t* taken,
                                                   int* error) {
  *taken = 0;
  *error = 0;
  if (state_ != State::kConnected) {
    *error = ENOTCONN;
    return WriteResult::kError;
  }
  switch (socket_.WriteGather(buffers, count, taken, error)) {
    case LocalSocket::Result::kOk:
      return WriteResult::kOk;
    case LocalSocket::Result::kWouldBlock:
      write_blocked_ = true;
      if (!watching_writes_ && !WatchSocket(true)) {
        *error = EIO;
        return WriteResult::kError;
      }
      return WriteResult::kWouldBlock;
    case LocalSocket::Result::kEndOfStream:
    case LocalSocket::Result::kError:
      break;
  }
  return WriteResult::kError;
}

void LocalChannelPosix::Close() {
  if (state_ == State::kClosed)
    return;
  state_ = State::kClosed;
  watch_.StopWatchingFileDescriptor();
  watching_writes_ = false;
  write_blocked_ = false;
  listen_socket_.Close();
  socket_.Close();
}

void LocalChannelPosix::OnFileCanReadWithoutBlocking(int fd) {
  if (state_ == State::kWaitingForClient)
    AcceptClient();
  else if (state_ == State::kConnected)
    ReadAvailable();
}

void LocalChannelPosix::OnFileCanWriteWithoutBlocking(int fd) {
  if (state_ != State::kConnected || !write_blocked_)
    return;
  write_blocked_ = false;
  delegate_->OnLocalChannelWritable();
  // The delegate wrote all it had: readable is all that is left to watch.
  if (state_ == State::kConnected && !write_blocked_ && watching_writes_ && !WatchSocket(false))
    delegate_->OnLocalChannelClosed(EIO);
}

void LocalChannelPosix::AcceptClient() {
  int error = 0;
  switch (listen_socket_.Accept(&socket_, &error)) {
    case LocalSocket::Result::kWouldBlock:
      return;
    case LocalSocket::Result::kOk:
      break;
    case LocalSocket::Result::kEndOfStream:
    case LocalSocket::Result::kError:
      delegate_->OnLocalChannelClosed(error != 0 ? error : EIO);
      return;
  }
  // The listener closed itself and removed the name with the accept.
  watch_.StopWatchingFileDescriptor();
  state_ = State::kConnected;
  if (!WatchSocket(false)) {
    delegate_->OnLocalChannelClosed(EIO);
    return;
  }
  delegate_->OnLocalChannelConnected();
  // The client may have written before we accepted it.
  if (state_ == State::kConnected)
    ReadAvailable();
}

void LocalChannelPosix::ReadAvailable() {
  for (int i = 0; i < kMaxReadsPerCallback && state_ == State::kConnected; ++i) {
    size_t got = 0;
    int error = 0;
    switch (socket_.Read(read_buffer_.get(), kReadChunkSize, &got, &error)) {
      case LocalSocket::Result::kWouldBlock:
        return;
      case LocalSocket::Result::kEndOfStream:
        delegate_->OnLocalChannelClosed(0);
        return;
      case LocalSocket::Result::kError:
        delegate_->OnLocalChannelClosed(error != 0 ? error : EIO);
        return;
      case LocalSocket::Result::kOk:
        break;
    }
    if (!delegate_->OnLocalChannelRead(read_buffer_.get(), got))
      return;
  }
}

}  // namespace

// static
std::unique_ptr<LocalChannel> LocalChannel::CreateServer(std::string_view name, int* error) {
  LocalSocket listener;
  if (!LocalSocket::Listen(name, &listener, error))
    return nullptr;
  return std::make_unique<LocalChannelPosix>(std::move(listener), LocalSocket());
}

// static
std::unique_ptr<LocalChannel> LocalChannel::CreateClient(std::string_view name, int* error) {
  LocalSocket socket;
  if (!LocalSocket::Connect(name, &socket, error))
    return nullptr;
  return std::make_unique<LocalChannelPosix>(LocalSocket(), std::move(socket));
}

}  // namespace platform
