/*
 * Carries messages both ways over a local socket, from the handshake to a single close. Create
 * queues the hello, Connect starts the transport, and sends and transport callbacks lead to
 * WriteQueued, which drains outgoing_ until it is empty or the transport is full. Incoming bytes
 * pass through reader_, return as frames in OnFrameRead and reach the listener once the peer's
 * hello is accepted. state_ gates these steps and is checked again after listener calls, since a
 * listener may close the channel.
 */
#include "ipc_protocol/channel.h"

#include <utility>

#include "base/logging.h"
#include "base/message_loop.h"
#include "base/task_runner.h"
#include "ipc_protocol/channel_id.h"
#include "ipc_protocol/pickle_iterator.h"
#include "platform/current_process.h"
#include "platform/process.h"
#include "platform/system_error.h"

namespace IPC {

namespace {

// Bounds the buffer array on the stack; a longer queue takes further passes of the loop in
// WriteQueued.
constexpr size_t kMaxMessagesPerWrite = 64;

const char* ModeName(Channel::Mode mode) {
  return mode == Channel::Mode::kServer ? "server" : "client";
}

// Both parts must match: a message of the hello type with another routing id is an ordinary
// message.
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

  // pipe_name is copied, not moved, because socket_name still points into its characters.
  std::unique_ptr<Channel> channel(new Channel(mode, pipe_name, secret, listener));
  int error = 0;
  channel->local_ = mode == Mode::kServer
                        ? platform::LocalChannel::CreateServer(socket_name, &error)
                        : platform::LocalChannel::CreateClient(socket_name, &error);
  if (!channel->local_) {
    LOG(WARNING) << "Unable to create pipe \"" << pipe_name << "\" in " << ModeName(mode)
                 << " mode: " << platform::SystemErrorText(error);
    return nullptr;
  }

  // The hello goes first: nothing can be queued before it.
  auto hello = std::make_unique<Message>(kRoutingIdNone, kHelloMessageType,
                                         Message::PRIORITY_NORMAL);
  hello->WriteInt(static_cast<int32_t>(platform::CurrentProcessId()));
  // HandleHello reads in this order: process id first, then the secret.
  if (mode == Mode::kClient && secret != 0)
    hello->WriteUInt32(secret);
  channel->outgoing_.push_back(std::move(hello));
  return channel;
}

Channel::Channel(Mode mode, std::string pipe_name, uint32_t secret, Listener* listener)
    : mode_(mode),
      pipe_name_(std::move(pipe_name)),
      secret_(secret),
      listener_(listener) {}

Channel::~Channel() {
  Close();
}

bool Channel::Connect() {
  if (state_ != State::kCreated)
    return false;
  CHECK(base::MessageLoop::current() &&
        base::MessageLoop::current()->type() == base::MessageLoop::Type::kIO)
      << "a channel runs on an IO thread";
  // Set before Start, so that a callback arriving as soon as the transport runs passes the state
  // checks. A client is connected already, since CreateClient made the connection.
  state_ = mode_ == Mode::kServer ? State::kWaitingForClient : State::kConnected;
  if (!local_->Start(this)) {
    CloseWithErrorSoon();
    return false;
  }
  // A server writes once its client is there (OnLocalChannelConnected).
  if (mode_ == Mode::kServer)
    return true;
  return WriteQueued();
}

bool Channel::Send(std::unique_ptr<Message> message) {
  if (!Queue(std::move(message)))
    return false;
  // A failed write closes the channel; the listener hears of it from a
  // posted task, not from inside this call.
  if (state_ == State::kConnected && !write_blocked_ && outgoing_.size() == 1)
    WriteQueued();
  // True means accepted, not delivered: it is returned even if the write just above failed and
  // closed the channel.
  return true;
}

void Channel::SendBatch(std::vector<std::unique_ptr<Message>> messages) {
  // Taken before queueing: if messages were already waiting, the batch just joins them. Otherwise
  // one WriteQueued call sends it all.
  bool was_empty = outgoing_.empty();
  // A refused message is dropped without a report to the caller, and the rest of the batch still
  // goes out.
  for (auto& message : messages)
    Queue(std::move(message));
  if (state_ == State::kConnected && !write_blocked_ && was_empty && !outgoing_.empty())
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
  // Set first, so that a nested call returns at once.
  state_ = State::kClosed;
  if (local_)
    local_->Close();
  write_blocked_ = false;
  outgoing_.clear();
  front_written_ = 0;
}

void Channel::CloseWithError() {
  Close();
  if (!error_reported_) {
    // Set before the call, so that a failure raised from inside the listener is not reported a
    // second time.
    error_reported_ = true;
    listener_->OnChannelError();
  }
}

void Channel::CloseWithErrorSoon() {
  if (state_ == State::kClosed)
    return;
  Close();
  // The weak pointer turns the task into a no-op if the channel is destroyed first, and the flag
  // check does so if the error was reported meanwhile.
  base::TaskRunner::GetCurrentDefault()->PostTask(
      [weak = weak_factory_.GetWeakPtr()] {
        Channel* channel = weak.get();
        if (channel && !channel->error_reported_) {
          channel->error_reported_ = true;
          channel->listener_->OnChannelError();
        }
      });
}

// Only a server gets past the check, as Connect puts a client straight into kConnected. The hello
// and whatever was sent while waiting leave now.
void Channel::OnLocalChannelConnected() {
  if (state_ != State::kWaitingForClient)
    return;
  state_ = State::kConnected;
  WriteQueued();
}

bool Channel::OnLocalChannelRead(const uint8_t* data, size_t size) {
  if (state_ != State::kConnected)
    return false;
  ChannelReader::Result result = reader_.OnDataReceived(data, size);
  if (result == ChannelReader::Result::kTooBig) {
    CloseWithError();
    return false;
  }
  // One chunk can hold several frames, and handling any of them may have closed the channel.
  return result != ChannelReader::Result::kStopped && state_ == State::kConnected;
}

// Sending resumes inside a partly written front message, at front_written_.
void Channel::OnLocalChannelWritable() {
  write_blocked_ = false;
  if (state_ == State::kConnected)
    WriteQueued();
}

// Zero means the peer closed in an orderly way. That changes the log line alone; the listener is
// told of an error in both cases.
void Channel::OnLocalChannelClosed(int error) {
  if (error == 0)
    VLOG(1) << "peer of " << pipe_name_ << " closed the channel";
  else
    LOG(WARNING) << "pipe error: " << platform::SystemErrorText(error);
  CloseWithError();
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
  // A server without a secret accepts a hello holding just the process id.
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
  // Stored before the listener is called, so that peer_pid() is already valid inside
  // OnChannelConnected.
  peer_pid_ = pid;
  listener_->OnChannelConnected(pid);
  return state_ == State::kConnected;
}

bool Channel::WriteQueued() {
  while (!outgoing_.empty() && state_ == State::kConnected) {
    // Queued messages leave together: a worker reports every file it
    // finishes, and one call per message costs more than the message.
    platform::LocalChannel::Buffer buffers[kMaxMessagesPerWrite];
    size_t count = 0;
    for (auto it = outgoing_.begin(); it != outgoing_.end() && count < kMaxMessagesPerWrite;
         ++it, ++count) {
      // Only the front message can be partly sent. With 40 of its 100 bytes written, the first
      // buffer offers the 60 bytes from offset 40.
      size_t skip = count == 0 ? front_written_ : 0;
      buffers[count] = {(*it)->data() + skip, (*it)->size() - skip};
    }
    size_t written = 0;
    int error = 0;
    switch (local_->Write(buffers, count, &written, &error)) {
      case platform::LocalChannel::WriteResult::kOk:
        // Consumes `written` across messages. For sizes 10, 20 and 30 with 25 written, the first
        // is popped, 15 remain, and front_written_ becomes 15 in the second; the next pass offers
        // its last 5 bytes and the third message.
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
        // Continues the while loop, not the switch: writing goes on until the queue is empty or
        // the transport refuses.
        continue;
      case platform::LocalChannel::WriteResult::kWouldBlock:
        // A full transport is no failure. The flag keeps Send from trying again until
        // OnLocalChannelWritable clears it.
        write_blocked_ = true;
        return true;
      case platform::LocalChannel::WriteResult::kError:
        LOG(WARNING) << "pipe error: " << platform::SystemErrorText(error);
        // Posted because this may be running inside the listener's own Send call.
        CloseWithErrorSoon();
        return false;
    }
  }
  return state_ == State::kConnected;
}

}  // namespace IPC
