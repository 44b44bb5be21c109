#include "ipc_protocol/channel_proxy.h"

#include <atomic>
#include <utility>

#include "base/logging.h"

namespace IPC {

// Shared by the proxy and every task in flight between the two threads, so
// neither thread ever reaches a destroyed object. `channel_` belongs to the
// IO thread once the proxy exists; `listener_` to the listener thread.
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

  // IO thread.
  void ConnectOnIO() {
    if (channel_)
      channel_->Connect();  // a failure reports OnChannelError
  }
  void SendOnIO(std::unique_ptr<Message> message) {
    if (channel_)
      channel_->Send(std::move(message));
  }
  void CloseOnIO() { channel_.reset(); }

  // Listener, called by the channel on the IO thread.
  bool OnMessageReceived(const Message& message) override {
    // The channel's message borrows its read buffer; the copy travels.
    listener_runner_->PostTask(
        [self = shared_from_this(), owned = std::make_unique<Message>(message)]() mutable {
          self->DeliverMessage(std::move(owned));
        });
    return true;
  }
  void OnChannelConnected(int32_t peer_pid) override {
    listener_runner_->PostTask([self = shared_from_this(), peer_pid] {
      if (self->listener_)
        self->listener_->OnChannelConnected(peer_pid);
    });
  }
  void OnChannelError() override {
    listener_runner_->PostTask([self = shared_from_this()] {
      if (self->listener_)
        self->listener_->OnChannelError();
    });
  }

 private:
  // Listener thread.
  void DeliverMessage(std::unique_ptr<Message> message) {
    if (!listener_)
      return;
    listener_->OnMessageReceived(*message);
    // The handler may have closed the proxy meanwhile.
    if (listener_ && message->dispatch_error())
      listener_->OnBadMessageReceived(*message);
  }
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
  return context_->io_runner_->PostTask(
      [context = context_, message = std::move(message)]() mutable {
        context->SendOnIO(std::move(message));
      });
}

void ChannelProxy::Close() {
  if (context_->closed_.exchange(true))
    return;
  context_->listener_ = nullptr;
  // When the IO thread is gone the channel goes with the context instead.
  context_->io_runner_->PostTask([context = context_] { context->CloseOnIO(); });
}

}  // namespace IPC
