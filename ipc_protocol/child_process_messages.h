// The child-process control messages (message class 2). All are control
// messages (routing id kRoutingIdControl), asynchronous, priority normal.
//
//   message                                 type     direction
//   ChildProcessMsg_Shutdown                0x20015  launcher to worker, no payload
//   ChildProcessMsg_SetProcessBackgrounded  0x2001F  launcher to worker, Boolean
//   ChildProcessHostMsg_ShutdownRequest     0x20024  worker to launcher, no payload
//
// Receivers tell messages apart by type(); Read() decodes a payload and
// marks the message bad (set_dispatch_error) when it does not read whole.
#ifndef IPC_PROTOCOL_CHILD_PROCESS_MESSAGES_H_
#define IPC_PROTOCOL_CHILD_PROCESS_MESSAGES_H_

#include <cstdint>
#include <memory>

#include "ipc_protocol/message.h"

namespace IPC {

inline constexpr uint32_t kChildProcessMessageClass = 2;

// The worker quits its main loop when idle and ends.
class ChildProcessMsg_Shutdown {
 public:
  static constexpr uint32_t kType = MessageTypeValue(kChildProcessMessageClass, 0x15);
  static std::unique_ptr<Message> Create();
};

// Timer slack of the worker's main loop: maximum when backgrounded.
class ChildProcessMsg_SetProcessBackgrounded {
 public:
  static constexpr uint32_t kType = MessageTypeValue(kChildProcessMessageClass, 0x1F);
  static std::unique_ptr<Message> Create(bool backgrounded);
  static bool Read(const Message& message, bool* backgrounded);
};

// The worker asks to be shut down; the launcher answers with
// ChildProcessMsg_Shutdown.
class ChildProcessHostMsg_ShutdownRequest {
 public:
  static constexpr uint32_t kType = MessageTypeValue(kChildProcessMessageClass, 0x24);
  static std::unique_ptr<Message> Create();
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_CHILD_PROCESS_MESSAGES_H_
