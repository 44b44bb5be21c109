// ChildThreadImpl: the worker's end of the launcher channel, living on the
// worker's main thread. It connects the channel as a client, ends the process
// when the launcher does not answer in time, routes messages by routing id,
// handles the child-process control messages, and quits the main loop when
// the channel breaks or the launcher asks it to shut down.
//
// Thread: main thread (the channel's socket work runs on the child process's
// IO thread). Owned by the ChildProcess; at most one per process.
#ifndef FERROW_SRC_CHILD_THREAD_IMPL_H_
#define FERROW_SRC_CHILD_THREAD_IMPL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "base/task_runner.h"
#include "base/weak_ptr.h"
#include "ipc_protocol/listener.h"
#include "ipc_protocol/sender.h"

namespace IPC {
class ChannelProxy;
}  // namespace IPC

class ChildThreadImpl : public IPC::Listener, public IPC::Sender {
 public:
  static constexpr int kDefaultConnectionTimeoutSeconds = 15;

  // Reads --channel and --ipc-connection-timeout, connects the channel on
  // `io_runner` and arms the connection watchdog.
  explicit ChildThreadImpl(base::TaskRunnerRef io_runner);
  ChildThreadImpl(const ChildThreadImpl&) = delete;
  ChildThreadImpl& operator=(const ChildThreadImpl&) = delete;
  ~ChildThreadImpl() override;

  // The child thread of this process, on the main thread; else null.
  static ChildThreadImpl* current();

  // Any thread.
  bool Send(std::unique_ptr<IPC::Message> message) override;

  // Registers `listener` for `routing_id`; false when the id is taken.
  bool AddRoute(int32_t routing_id, IPC::Listener* listener);
  void RemoveRoute(int32_t routing_id);

  // The connection time-out from --ipc-connection-timeout (seconds, a whole
  // decimal number) or the default.
  static int ConnectionTimeoutSeconds(const std::string& switch_value, bool present);

  // IPC::Listener:
  bool OnMessageReceived(const IPC::Message& message) override;
  void OnChannelConnected(int32_t peer_pid) override;
  void OnChannelError() override;
  void OnBadMessageReceived(const IPC::Message& message) override;

 protected:
  // Control messages other than the child-process ones; true when handled.
  virtual bool OnControlMessageReceived(const IPC::Message& message);

 private:
  void EnsureConnected();

  std::unique_ptr<IPC::ChannelProxy> channel_;
  std::map<int32_t, IPC::Listener*> routes_;
  bool connected_ = false;
  bool on_channel_error_called_ = false;
  base::WeakPtrFactory<ChildThreadImpl> weak_factory_{this};
};

#endif  // FERROW_SRC_CHILD_THREAD_IMPL_H_
