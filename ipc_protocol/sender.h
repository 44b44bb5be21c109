// Sender: anything messages can be handed to (a channel, a channel proxy,
// a child-process host that queues for its channel).
//
// Thread: as the implementation says (a ChannelProxy accepts any thread).
#ifndef IPC_PROTOCOL_SENDER_H_
#define IPC_PROTOCOL_SENDER_H_

#include <memory>

#include "ipc_protocol/message.h"

namespace IPC {

class Sender {
 public:
  virtual ~Sender() = default;

  // Takes the message; messages leave in the order they were sent. False
  // when it was dropped (the channel is closed). The default drops it.
  virtual bool Send(std::unique_ptr<Message> message) { return false; }
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_SENDER_H_
