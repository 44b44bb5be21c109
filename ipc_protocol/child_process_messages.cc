/*
 * Builds the child-process control messages and decodes the one that has a payload, a Boolean; the
 * others are told by their type alone.
 */
#include "ipc_protocol/child_process_messages.h"

#include "base/logging.h"
#include "ipc_protocol/pickle_iterator.h"

namespace IPC {

std::unique_ptr<Message> ChildProcessMsg_Shutdown::Create() {
  return std::make_unique<Message>(kRoutingIdControl, kType, Message::PRIORITY_NORMAL);
}

std::unique_ptr<Message> ChildProcessMsg_SetProcessBackgrounded::Create(bool backgrounded) {
  auto message = std::make_unique<Message>(kRoutingIdControl, kType, Message::PRIORITY_NORMAL);
  message->WriteBool(backgrounded);
  return message;
}

// Callers match type() before calling. On false the message carries the dispatch error and the
// output must not be used.
bool ChildProcessMsg_SetProcessBackgrounded::Read(const Message& message, bool* backgrounded) {
  DCHECK(message.type() == kType);
  PickleIterator iter(message);
  if (iter.ReadBool(backgrounded))
    return true;
  message.set_dispatch_error();
  return false;
}

std::unique_ptr<Message> ChildProcessHostMsg_ShutdownRequest::Create() {
  return std::make_unique<Message>(kRoutingIdControl, kType, Message::PRIORITY_NORMAL);
}

}  // namespace IPC
