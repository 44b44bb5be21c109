// ChannelProxy: a Channel (channel.h) used from a thread that is not the IO
// thread. The socket work runs on the IO thread; listener calls arrive on
// the thread that created the proxy, through its message loop.
//
//   // UI thread of the launcher:
//   proxy_ = IPC::ChannelProxy::Create(channel_id, IPC::Channel::Mode::kServer,
//                                      this, io_thread->task_runner());
//   if (!proxy_) return false;      // the socket could not be created
//   proxy_->Send(std::move(msg));   // any thread
//
// Create() makes the socket on the calling thread before it returns, so a
// server's name exists before the worker that connects to it is started;
// connecting then happens on the IO thread.
//
// Threads: Create, Close and the destructor on the creating thread, which
// must have a message loop; Send on any thread (each thread's messages
// leave in the order it sent them). The listener is borrowed and must
// outlive the proxy or its Close(). Close the proxy before the IO thread
// stops.
#ifndef IPC_PROTOCOL_CHANNEL_PROXY_H_
#define IPC_PROTOCOL_CHANNEL_PROXY_H_

#include <memory>
#include <string_view>

#include "base/task_runner.h"
#include "ipc_protocol/channel.h"
#include "ipc_protocol/listener.h"
#include "ipc_protocol/sender.h"

namespace IPC {

class ChannelProxy : public Sender {
 public:
  // Null (with the channel's log line) when the socket cannot be made.
  static std::unique_ptr<ChannelProxy> Create(std::string_view channel_id, Channel::Mode mode,
                                              Listener* listener,
                                              base::TaskRunnerRef io_task_runner);

  ChannelProxy(const ChannelProxy&) = delete;
  ChannelProxy& operator=(const ChannelProxy&) = delete;
  ~ChannelProxy() override;  // Close()

  // Any thread. False once the proxy is closed or the IO thread is gone.
  bool Send(std::unique_ptr<Message> message) override;

  // Creating thread. Closes the channel on the IO thread; the listener is
  // not called any more, also for what was already on its way.
  void Close();

 private:
  class Context;

  explicit ChannelProxy(std::shared_ptr<Context> context);

  std::shared_ptr<Context> context_;
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_CHANNEL_PROXY_H_
