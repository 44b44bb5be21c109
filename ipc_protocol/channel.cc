#include "ipc_protocol/channel.h"

#include <unistd.h>

#include <utility>

#include "base/logging.h"
#include "base/message_loop.h"
#include "base/task_runner.h"
#include "ipc_protocol/channel_id.h"
#include "ipc_protocol/pickle_iterator.h"

namespace IPC {

namespace {

// Reads per readiness callback before the loop looks at other work again,
// so a peer that writes without pause cannot starve the IO thread.
constexpr int kMaxReadsPerCallback = 16;
constexpr size_t kMaxMessagesPerWrite = 64;

const char* ModeName(Channel::Mode mode) {
  return mode == Channel::Mode::kServer ? "server" : "client";
}

bool IsChannelInternal(const Message& message) {
  return message.routing_id() == kRoutingIdNone &&
         (message.type() == kHelloMessageType || message.type() == kReservedChannelMessageType);
}

}  // namespace

std::unique_ptr<Channel> Channel::Create(std::string_view channel_id, Mode mode,
                                         Listener* listener) {
  CHECK(listener);
  std::string pipe_name;
  uint32_t secret = 0;
  if (!PipeNameForChannelId(channel_id, &pipe_name, &secret)) {
    // The id itself is not logged: it carries the secret.
    LOG(WARNING) << "Unable to create pipe \"\" in " << ModeName(mode)
                 << " mode: malformed channel id";
    return nullptr;
  }
  std::string_view socket_name = std::string_view(pipe_name).substr(kPipeNamePrefix.size());

  std::unique_ptr<Channel> channel(new Channel(mode, pipe_name, secret, listener));
  int error = 0;
  bool created = mode == Mode::kServer
                     ? platform::LocalSocket::Listen(socket_name, &channel->listen_socket_, &error)
                     : platform::LocalSocket::Connect(socket_name, &channel->socket_, &error);
  if (!created) {
    LOG(WARNING) << "Unable to create pipe \"" << pipe_name << "\" in " << ModeName(mode)
                 << " mode: " << platform::SystemErrorText(error);
    return nullptr;
  }

  // The hello goes first: nothing can be queued before it.
  auto hello = std::make_unique<Message>(kRoutingIdNone, kHelloMessageType,
                                         Message::PRIORITY_NORMAL);
  hello->WriteInt(static_cast<int32_t>(getpid()));
  if (mode == Mode::kClient && secret != 0)
    hello->WriteUInt32(secret);
  channel->outgoing_.push_back(std::move(hello));
  return channel;
}

Channel::Channel(Mode mode, std::string pipe_name, uint32_t secret, Listener* listener)
    : mode_(mode),
      pipe_name_(std::move(pipe_name)),
      secret_(secret),
      listener_(listener),
      read_buffer_(new uint8_t[kReadBufferSize]) {}

Channel::~Channel() {
  Close();
}

bool Channel::Connect() {
  if (state_ != State::kCreated)
    return false;
  CHECK(base::MessageLoop::current() &&
        base::MessageLoop::current()->type() == base::MessageLoop::Type::kIO)
      << "a channel runs on an IO thread";
  if (mode_ == Mode::kServer) {
    state_ = State::kWaitingForClient;
    // A client that connected already makes the socket readable at once.
    if (!base::MessageLoop::current()->WatchFileDescriptor(
            listen_socket_.fd(), true, base::WatchMode::kRead, &watch_, this)) {
      CloseWithErrorSoon();
      return false;
    }
    return true;
  }
  state_ = State::kConnected;
  if (!WatchSocket(false)) {
    CloseWithErrorSoon();
    return false;
  }
  return WriteQueued();
}

bool Channel::WatchSocket(bool for_writing) {
  if (watching_writes_ && !for_writing) {
    // Watch modes only widen; narrowing means watching anew.
    watch_.StopWatchingFileDescriptor();
  }
  watching_writes_ = for_writing;
  return base::MessageLoop::current()->WatchFileDescriptor(
      socket_.fd(), true, for_writing ? base::WatchMode::kReadWrite : base::WatchMode::kRead,
      &watch_, this);
}

bool Channel::Send(std::unique_ptr<Message> message) {
  if (!Queue(std::move(message)))
    return false;
  // A failed write closes the channel; the listener hears of it from a
  // posted task, not from inside this call.
  if (state_ == State::kConnected && !watching_writes_ && outgoing_.size() == 1)
    WriteQueued();
  return true;
}

void Channel::SendBatch(std::vector<std::unique_ptr<Message>> messages) {
  bool was_empty = outgoing_.empty();
  for (auto& message : messages)
    Queue(std::move(message));
  if (state_ == State::kConnected && !watching_writes_ && was_empty && !outgoing_.empty())
    WriteQueued();
}

bool Channel::Queue(std::unique_ptr<Message> message) {
  CHECK(message);
  if (state_ == State::kClosed)
    return false;
  if (message->size() > kMaximumMessageSize) {
    // The peer would close the channel on it; refuse it here instead.
    LOG(WARNING) << "IPC message is too big to send: " << message->size();
    return false;
  }
  // Owned copies have no attachment count; a borrowed one cannot be sent.
  CHECK(message->num_attachments() == 0);
  outgoing_.push_back(std::move(message));
  return true;
}

void Channel::Close() {
  if (state_ == State::kClosed)
    return;
  state_ = State::kClosed;
  watch_.StopWatchingFileDescriptor();
  watching_writes_ = false;
  listen_socket_.Close();
  socket_.Close();
  outgoing_.clear();
  front_written_ = 0;
}

void Channel::CloseWithError() {
  Close();
  if (!error_reported_) {
    error_reported_ = true;
    listener_->OnChannelError();
  }
}

void Channel::CloseWithErrorSoon() {
  if (state_ == State::kClosed)
    return;
  Close();
  base::TaskRunner::GetCurrentDefault()->PostTask(
      [weak = weak_factory_.GetWeakPtr()] {
        Channel* channel = weak.get();
        if (channel && !channel->error_reported_) {
          channel->error_reported_ = true;
          channel->listener_->OnChannelError();
        }
      });
}

void Channel::OnFileCanReadWithoutBlocking(int fd) {
  if (state_ == State::kWaitingForClient)
    AcceptClient();
  else if (state_ == State::kConnected)
    ReadAvailable();
}

void Channel::OnFileCanWriteWithoutBlocking(int fd) {
  if (state_ == State::kConnected)
    WriteQueued();
}

void Channel::AcceptClient() {
  int error = 0;
  switch (listen_socket_.Accept(&socket_, &error)) {
    case platform::LocalSocket::Result::kWouldBlock:
      return;
    case platform::LocalSocket::Result::kOk:
      break;
    default:
      LOG(WARNING) << "pipe error: " << platform::SystemErrorText(error);
      CloseWithError();
      return;
  }
  // The listener closed itself and removed the name with the accept.
  watch_.StopWatchingFileDescriptor();
  state_ = State::kConnected;
  if (!WatchSocket(false)) {
    CloseWithError();
    return;
  }
  if (WriteQueued())
    ReadAvailable();
}

void Channel::ReadAvailable() {
  for (int i = 0; i < kMaxReadsPerCallback && state_ == State::kConnected; ++i) {
    size_t got = 0;
    int error = 0;
    switch (socket_.Read(read_buffer_.get(), kReadBufferSize, &got, &error)) {
      case platform::LocalSocket::Result::kWouldBlock:
        return;
      case platform::LocalSocket::Result::kEndOfStream:
        VLOG(1) << "peer of " << pipe_name_ << " closed the channel";
        CloseWithError();
        return;
      case platform::LocalSocket::Result::kError:
        LOG(WARNING) << "pipe error: " << platform::SystemErrorText(error);
        CloseWithError();
        return;
      case platform::LocalSocket::Result::kOk:
        break;
    }
    ChannelReader::Result result = reader_.OnDataReceived(read_buffer_.get(), got);
    if (result == ChannelReader::Result::kTooBig) {
      CloseWithError();
      return;
    }
    if (result == ChannelReader::Result::kStopped)
      return;
  }
}

bool Channel::OnFrameRead(const Message& message) {
  if (IsChannelInternal(message)) {
    if (message.type() == kHelloMessageType)
      return HandleHello(message);
    if (!hello_received_) {
      LOG(WARNING) << "message before hello on " << pipe_name_ << "; closing the channel";
      CloseWithError();
      return false;
    }
    return true;  // reserved for the channel; unused here
  }
  if (!hello_received_) {
    // Nothing may precede the hello; with a secret to check it would also
    // let an unvalidated client in.
    LOG(WARNING) << "message before hello on " << pipe_name_ << "; closing the channel";
    CloseWithError();
    return false;
  }
  listener_->OnMessageReceived(message);
  return state_ == State::kConnected;
}

bool Channel::HandleHello(const Message& hello) {
  if (hello_received_) {
    LOG(WARNING) << "repeated hello on " << pipe_name_ << " ignored";
    return true;
  }
  PickleIterator iter(hello);
  int32_t pid = 0;
  if (!iter.ReadInt(&pid)) {
    LOG(WARNING) << "hello without process id on " << pipe_name_ << "; closing the channel";
    CloseWithError();
    return false;
  }
  if (mode_ == Mode::kServer && secret_ != 0) {
    uint32_t secret = 0;
    if (!iter.ReadUInt32(&secret) || secret != secret_) {
      // Neither value goes to the log: they are the channel's secret.
      LOG(WARNING) << "client of " << pipe_name_
                   << " did not present the channel secret; closing the channel";
      CloseWithError();
      return false;
    }
  }
  hello_received_ = true;
  peer_pid_ = pid;
  listener_->OnChannelConnected(pid);
  return state_ == State::kConnected;
}

bool Channel::WriteQueued() {
  while (!outgoing_.empty() && state_ == State::kConnected) {
    // Queued messages leave together: a worker reports every file it
    // finishes, and one call per message costs more than the message.
    platform::LocalSocket::Buffer buffers[kMaxMessagesPerWrite];
    size_t count = 0;
    for (auto it = outgoing_.begin(); it != outgoing_.end() && count < kMaxMessagesPerWrite;
         ++it, ++count) {
      size_t skip = count == 0 ? front_written_ : 0;
      buffers[count] = {(*it)->data() + skip, (*it)->size() - skip};
    }
    size_t written = 0;
    int error = 0;
    switch (socket_.WriteGather(buffers, count, &written, &error)) {
      case platform::LocalSocket::Result::kOk:
        while (written > 0) {
          size_t left = outgoing_.front()->size() - front_written_;
          if (written < left) {
            front_written_ += written;
            break;
          }
          written -= left;
          outgoing_.pop_front();
          front_written_ = 0;
        }
        continue;
      case platform::LocalSocket::Result::kWouldBlock:
        if (!watching_writes_ && !WatchSocket(true)) {
          CloseWithErrorSoon();
          return false;
        }
        return true;
      default:
        LOG(WARNING) << "pipe error: " << platform::SystemErrorText(error);
        CloseWithErrorSoon();
        return false;
    }
  }
  if (watching_writes_ && state_ == State::kConnected && !WatchSocket(false)) {
    CloseWithErrorSoon();
    return false;
  }
  return state_ == State::kConnected;
}

}  // namespace IPC
