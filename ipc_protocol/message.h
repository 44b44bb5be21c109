// Message: one unit of the IPC channel: a 20-byte header and a pickle
// payload (pickle.h), read with a PickleIterator.
//
//   offset  width  field
//   0       4      payload size (unsigned)
//   4       4      routing id (signed): kRoutingIdNone for the hello,
//                  kRoutingIdControl for control messages, else a task id
//   8       4      type: class * 65536 + number; the hello is 0xFFFF
//   12      4      flags: bits 0-1 priority; bit 2 synchronous; bits 3-7
//                  reply flags (bit 4 error reply); bits 8-21 the low 14 bits
//                  of this process's count of built messages and bits 22-31
//                  the low 10 bits of its process id (a trace reference that
//                  receivers ignore)
//   16     4      attachment count: 16-byte ids that follow the payload on
//                  the wire. This system never sends any; a received
//                  message's ids are skipped by the reader and not kept.
//
//   auto message = std::make_unique<Message>(task_id, kSomeType, Message::PRIORITY_NORMAL);
//   message->WriteInt(code);
//   channel->Send(std::move(message));
//
// Thread: one at a time; moves freely between threads.
#ifndef IPC_PROTOCOL_MESSAGE_H_
#define IPC_PROTOCOL_MESSAGE_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ipc_protocol/pickle.h"

namespace IPC {

// The hello's routing id; also "no task" in a task id field.
inline constexpr int32_t kRoutingIdNone = -2;
// Control messages, handled by the receiving process's channel listener.
inline constexpr int32_t kRoutingIdControl = 0x7FFFFFFF;

// Message types internal to the channel (with routing id kRoutingIdNone):
// they never reach a listener.
inline constexpr uint32_t kHelloMessageType = 0xFFFF;
inline constexpr uint32_t kReservedChannelMessageType = 0xFFFE;

constexpr uint32_t MessageTypeValue(uint32_t message_class, uint32_t number) {
  return message_class * 65536 + number;
}

class Message : public Pickle {
 public:
  enum PriorityValue : uint32_t {
    PRIORITY_LOW = 1,
    PRIORITY_NORMAL = 2,
    PRIORITY_HIGH = 3,
  };

  static constexpr size_t kHeaderSize = 20;
  static constexpr size_t kAttachmentIdSize = 16;

  // A message to send. Counts towards the trace reference.
  Message(int32_t routing_id, uint32_t type, PriorityValue priority);
  // An owned copy of a received message's header and payload (`size` =
  // 20 + payload size, the payload size field agreeing).
  Message(const uint8_t* frame, size_t size);
  Message(const Message& other);
  Message& operator=(const Message& other);
  Message(Message&& other) noexcept;
  Message& operator=(Message&& other) noexcept;
  ~Message() override;

  // The answer to a synchronous request that nobody will handle: the
  // request's routing id and type, the reply and error-reply flags, and the
  // request id that leads the request's payload, so the waiting sender is
  // released instead of waiting forever.
  static std::unique_ptr<Message> CreateErrorReply(const Message& request);

  // A read-only view of a frame inside a reader's buffer, valid during one
  // dispatch. Copying or moving it makes an owned message.
  static Message Borrow(const uint8_t* frame, size_t size);

  int32_t routing_id() const;
  void set_routing_id(int32_t routing_id);
  uint32_t type() const;
  uint32_t flags() const;
  PriorityValue priority() const { return static_cast<PriorityValue>(flags() & kPriorityMask); }
  bool is_sync() const { return (flags() & kSyncBit) != 0; }
  bool is_reply_error() const { return (flags() & kReplyErrorBit) != 0; }
  uint32_t num_attachments() const;

  // Set by a reader that could not read the payload completely; the
  // receiving endpoint's bad-message reaction follows.
  void set_dispatch_error() const { dispatch_error_ = true; }
  bool dispatch_error() const { return dispatch_error_; }

 private:
  static constexpr uint32_t kPriorityMask = 0x3;
  static constexpr uint32_t kSyncBit = 1u << 2;
  static constexpr uint32_t kReplyBit = 1u << 3;
  static constexpr uint32_t kReplyErrorBit = 1u << 4;

  struct BorrowTag {};
  Message(const uint8_t* frame, size_t size, BorrowTag);

  // Owned copies drop the received attachment ids, so their count must go
  // too: sent on, it would make the peer wait for ids that never come.
  void ClearAttachmentCount();

  mutable bool dispatch_error_ = false;
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_MESSAGE_H_
