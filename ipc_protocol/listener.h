// Listener: what a channel tells its owner. Every operation does nothing by
// default, so implementers override only what they need.
//
// Thread: a Channel calls its listener on the IO thread; a ChannelProxy
// calls it on the thread that created the proxy. Calls come one at a time,
// in the order the events happened on the wire.
#ifndef IPC_PROTOCOL_LISTENER_H_
#define IPC_PROTOCOL_LISTENER_H_

#include <cstdint>

namespace IPC {

class Message;

class Listener {
 public:
  virtual ~Listener() = default;

  // Each message other than the channel's own, in arrival order. Returns
  // whether a handler took it; an unknown message is not handled and is
  // dropped. The message is only valid during the call.
  virtual bool OnMessageReceived(const Message& message) { return false; }

  // Once, when the peer's hello has been accepted: before any message.
  virtual void OnChannelConnected(int32_t peer_pid) {}

  // Once, when the channel failed or the peer went away; the channel is
  // closed by then. Not called after an explicit Close().
  virtual void OnChannelError() {}

  // A message whose payload its handler could not read completely (the
  // handler's reader marked it with set_dispatch_error()).
  virtual void OnBadMessageReceived(const Message& message) {}
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_LISTENER_H_
