/*
 * Ties the life of the process to its channel. The constructor creates the channel with this
 * object as listener and posts a delayed connection check; later callbacks mark the connection as
 * made, dispatch messages or quit the main loop. A message is tried first as a process-wide
 * request, then as a control message, then against routes_. Posted tasks hold weak pointers, so
 * they do nothing once the object is gone.
 */
#include "ferrow/src/child_thread_impl.h"

#include "base/command_line.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/strings/string_util.h"
#include "ipc_protocol/channel_proxy.h"
#include "ipc_protocol/child_process_messages.h"
#include "platform/current_process.h"
#include "platform/timer_slack.h"

namespace {
ChildThreadImpl* g_child_thread = nullptr;
}  // namespace

ChildThreadImpl::ChildThreadImpl(base::TaskRunnerRef io_runner) {
  CHECK(!g_child_thread) << "one child thread per process";
  g_child_thread = this;
  const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
  // Without a usable channel the proxy reports the error (or cannot be made)
  // and the process ends through the channel-error path.
  channel_ = IPC::ChannelProxy::Create(command_line.GetSwitchValueASCII("channel"),
                                       IPC::Channel::Mode::kClient, this, std::move(io_runner));
  if (!channel_) {
    // Posted rather than called, so that the quit happens inside the running main loop and not
    // during construction.
    base::TaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnceWeak(weak_factory_.GetWeakPtr(), &ChildThreadImpl::OnChannelError));
  }
  int timeout = ConnectionTimeoutSeconds(command_line.GetSwitchValueASCII("ipc-connection-timeout"),
                                         command_line.HasSwitch("ipc-connection-timeout"));
  base::TaskRunner::GetCurrentDefault()->PostDelayedTask(
      base::BindOnceWeak(weak_factory_.GetWeakPtr(), &ChildThreadImpl::EnsureConnected),
      std::chrono::seconds(timeout));
}

ChildThreadImpl::~ChildThreadImpl() {
  if (channel_)
    channel_->Close();
  g_child_thread = nullptr;
}

ChildThreadImpl* ChildThreadImpl::current() {
  return g_child_thread;
}

// A missing, non-numeric or too large value falls back to the default: "86400" is accepted,
// "86401" gives 15. "0" is valid and makes the check due at once.
int ChildThreadImpl::ConnectionTimeoutSeconds(const std::string& switch_value, bool present) {
  unsigned seconds = 0;
  if (present && base::StringToUint32(switch_value, &seconds) && seconds <= 24 * 3600)
    return static_cast<int>(seconds);
  return kDefaultConnectionTimeoutSeconds;
}

bool ChildThreadImpl::Send(std::unique_ptr<IPC::Message> message) {
  return channel_ && channel_->Send(std::move(message));
}

// An existing route is left as it was. The map holds a plain pointer, so a listener must be
// removed before it is destroyed.
bool ChildThreadImpl::AddRoute(int32_t routing_id, IPC::Listener* listener) {
  return routes_.emplace(routing_id, listener).second;
}

void ChildThreadImpl::RemoveRoute(int32_t routing_id) {
  routes_.erase(routing_id);
}

void ChildThreadImpl::EnsureConnected() {
  if (connected_)
    return;
  LOG(WARNING) << "ChildThreadImpl::EnsureConnected()";
  platform::ExitImmediately(0);
}

bool ChildThreadImpl::OnMessageReceived(const IPC::Message& message) {
  // The process-wide requests count whatever routing id they came with.
  switch (message.type()) {
    case IPC::ChildProcessMsg_Shutdown::kType:
      base::MessageLoop::current()->QuitWhenIdle();
      return true;
    case IPC::ChildProcessMsg_SetProcessBackgrounded::kType: {
      bool backgrounded = false;
      // A message that cannot be read changes nothing but still counts as handled.
      if (IPC::ChildProcessMsg_SetProcessBackgrounded::Read(message, &backgrounded))
        platform::SetCurrentThreadTimerSlack(backgrounded);
      return true;
    }
  }
  // Control messages never reach routes_, so a listener registered under the control id would get
  // nothing.
  if (message.routing_id() == IPC::kRoutingIdControl)
    return OnControlMessageReceived(message);
  auto it = routes_.find(message.routing_id());
  return it != routes_.end() && it->second->OnMessageReceived(message);
}

bool ChildThreadImpl::OnControlMessageReceived(const IPC::Message& message) {
  return false;
}

void ChildThreadImpl::OnChannelConnected(int32_t peer_pid) {
  connected_ = true;
}

void ChildThreadImpl::OnChannelError() {
  // The error can be reported more than once; only the first report quits the loop.
  if (on_channel_error_called_)
    return;
  on_channel_error_called_ = true;
  base::MessageLoop::current()->QuitWhenIdle();
}

void ChildThreadImpl::OnBadMessageReceived(const IPC::Message& message) {
  LOG(WARNING) << "bad message " << message.type() << " ignored";
}
