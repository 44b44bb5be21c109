#include "ipc_protocol/channel_proxy.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "base/logging.h"

namespace IPC {

// Shared by the proxy and every task in flight between the two threads, so
// neither thread ever reaches a destroyed object. `channel_` belongs to the
// IO thread once the proxy exists; `listener_` to the listener thread.
//
// Both directions go through a locked queue that is handed over in batches:
// a thread posts a task only when it finds the queue empty, and that task
// takes everything queued by the time it runs. A burst of messages thus
// costs one task and one wake-up instead of one per message, and one queue
// per direction keeps every order: each thread's sends, and the listener's
// connected, messages and error as the channel saw them.
class ChannelProxy::Context : public Listener, public std::enable_shared_from_this<Context> {
 public:
  Context(Listener* listener, base::TaskRunnerRef listener_runner,
          base::TaskRunnerRef io_runner)
      : listener_(listener),
        listener_runner_(std::move(listener_runner)),
        io_runner_(std::move(io_runner)) {}

  std::unique_ptr<Channel> channel_;
  Listener* listener_;
  const base::TaskRunnerRef listener_runner_;
  const base::TaskRunnerRef io_runner_;
  std::atomic<bool> closed_{false};

  // Any thread.
  bool QueueOutgoing(std::unique_ptr<Message> message) {
    bool schedule;
    {
      std::lock_guard<std::mutex> lock(outgoing_mutex_);
      schedule = outgoing_.empty();
      outgoing_.push_back(std::move(message));
    }
    if (!schedule)
      return true;
    return io_runner_->PostTask([self = shared_from_this()] { self->FlushOutgoingOnIO(); });
  }

  // IO thread.
  void ConnectOnIO() {
    if (channel_)
      channel_->Connect();  // a failure reports OnChannelError
  }
  void CloseOnIO() { channel_.reset(); }

  // Listener, called by the channel on the IO thread.
  bool OnMessageReceived(const Message& message) override {
    // The channel's message borrows its read buffer; the copy travels.
    QueueIncoming({Incoming::kMessage, 0, std::make_unique<Message>(message)});
    return true;
  }
  void OnChannelConnected(int32_t peer_pid) override {
    QueueIncoming({Incoming::kConnected, peer_pid, nullptr});
  }
  void OnChannelError() override { QueueIncoming({Incoming::kError, 0, nullptr}); }

 private:
  struct Incoming {
    enum Kind { kConnected, kMessage, kError } kind;
    int32_t peer_pid;
    std::unique_ptr<Message> message;
  };

  void FlushOutgoingOnIO() {
    std::vector<std::unique_ptr<Message>> batch;
    {
      std::lock_guard<std::mutex> lock(outgoing_mutex_);
      batch.swap(outgoing_);
    }
    if (channel_)
      channel_->SendBatch(std::move(batch));
  }

  // IO thread.
  void QueueIncoming(Incoming incoming) {
    bool schedule;
    {
      std::lock_guard<std::mutex> lock(incoming_mutex_);
      schedule = incoming_.empty();
      incoming_.push_back(std::move(incoming));
    }
    if (schedule)
      listener_runner_->PostTask([self = shared_from_this()] { self->DeliverIncoming(); });
  }

  // Listener thread.
  void DeliverIncoming() {
    std::vector<Incoming> batch;
    {
      std::lock_guard<std::mutex> lock(incoming_mutex_);
      batch.swap(incoming_);
    }
    // Every call may close the proxy; nothing is delivered after that.
    for (Incoming& incoming : batch) {
      if (!listener_)
        return;
      switch (incoming.kind) {
        case Incoming::kConnected:
          listener_->OnChannelConnected(incoming.peer_pid);
          break;
        case Incoming::kError:
          listener_->OnChannelError();
          break;
        case Incoming::kMessage:
          listener_->OnMessageReceived(*incoming.message);
          if (listener_ && incoming.message->dispatch_error())
            listener_->OnBadMessageReceived(*incoming.message);
          break;
      }
    }
  }

  std::mutex outgoing_mutex_;
  std::vector<std::unique_ptr<Message>> outgoing_;
  std::mutex incoming_mutex_;
  std::vector<Incoming> incoming_;
};

std::unique_ptr<ChannelProxy> ChannelProxy::Create(std::string_view channel_id,
                                                   Channel::Mode mode, Listener* listener,
                                                   base::TaskRunnerRef io_task_runner) {
  CHECK(listener && io_task_runner);
  base::TaskRunnerRef listener_runner = base::TaskRunner::GetCurrentDefault();
  CHECK(listener_runner) << "a channel proxy needs a message loop on its thread";
  auto context = std::make_shared<Context>(listener, std::move(listener_runner),
                                           std::move(io_task_runner));
  context->channel_ = Channel::Create(channel_id, mode, context.get());
  if (!context->channel_)
    return nullptr;
  if (!context->io_runner_->PostTask([context] { context->ConnectOnIO(); })) {
    LOG(WARNING) << "IO thread is gone; channel " << context->channel_->pipe_name()
                 << " not connected";
    return nullptr;
  }
  return std::unique_ptr<ChannelProxy>(new ChannelProxy(std::move(context)));
}

ChannelProxy::ChannelProxy(std::shared_ptr<Context> context) : context_(std::move(context)) {}

ChannelProxy::~ChannelProxy() {
  Close();
}

bool ChannelProxy::Send(std::unique_ptr<Message> message) {
  if (context_->closed_.load(std::memory_order_acquire))
    return false;
  return context_->QueueOutgoing(std::move(message));
}

void ChannelProxy::Close() {
  if (context_->closed_.exchange(true))
    return;
  context_->listener_ = nullptr;
  // When the IO thread is gone the channel goes with the context instead.
  context_->io_runner_->PostTask([context = context_] { context->CloseOnIO(); });
}

}  // namespace IPC
