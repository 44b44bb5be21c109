/*
 * Builds, copies and reads messages whose 20-byte header sits in front of the payload in one
 * Pickle buffer. Header fields are loaded and stored in place as little-endian words, so the
 * buffer is already in wire form. New messages get a trace reference in their flags; received
 * frames are either copied or borrowed, and each owned result has its attachment count cleared.
 */
#include "ipc_protocol/message.h"

#include "base/atomic_sequence_num.h"
#include "base/logging.h"
#include "platform/current_process.h"

namespace IPC {

namespace {

constexpr size_t kPayloadSizeOffset = 0;
constexpr size_t kRoutingIdOffset = 4;
constexpr size_t kTypeOffset = 8;
constexpr size_t kFlagsOffset = 12;
constexpr size_t kAttachmentCountOffset = 16;

// Advanced only by the constructor for new messages; copies and received frames keep the flags
// they came with.
base::AtomicSequenceNumber g_built_messages;

// Bits 8-31 of the flags of a new message: which message of which process
// it is, for tracing across both logs.
uint32_t TraceReference() {
  // With count 3 and pid 1025 the parts are 3 << 8 and 1 << 22, together 0x400300. Both are
  // masked, so values repeat after 16384 messages and the low byte stays free for priority and
  // reply bits.
  uint32_t count = static_cast<uint32_t>(g_built_messages.GetNext());
  uint32_t pid = static_cast<uint32_t>(platform::CurrentProcessId());
  return (count & 0x3FFF) << 8 | (pid & 0x3FF) << 22;
}

}  // namespace

Message::Message(int32_t routing_id, uint32_t type, PriorityValue priority)
    : Pickle(kHeaderSize) {
  uint8_t* header = mutable_header();
  StoreUInt32LE(header + kRoutingIdOffset, static_cast<uint32_t>(routing_id));
  StoreUInt32LE(header + kTypeOffset, type);
  StoreUInt32LE(header + kFlagsOffset, (priority & kPriorityMask) | TraceReference());
}

Message::Message(const uint8_t* frame, size_t size) : Pickle(frame, size, kHeaderSize, false) {
  // For a 24-byte frame the field must say 4. Attachment ids are not part of `size`.
  CHECK(LoadUInt32LE(frame + kPayloadSizeOffset) == size - kHeaderSize);
  ClearAttachmentCount();
}

Message::Message(const uint8_t* frame, size_t size, BorrowTag)
    : Pickle(frame, size, kHeaderSize, true) {
  CHECK(LoadUInt32LE(frame + kPayloadSizeOffset) == size - kHeaderSize);
}

// The attachment count is left as received, since clearing it would write into the reader's
// buffer.
Message Message::Borrow(const uint8_t* frame, size_t size) {
  return Message(frame, size, BorrowTag());
}

Message::Message(const Message& other)
    : Pickle(other), dispatch_error_(other.dispatch_error_) {
  ClearAttachmentCount();
}

Message& Message::operator=(const Message& other) {
  Pickle::operator=(other);
  dispatch_error_ = other.dispatch_error_;
  ClearAttachmentCount();
  return *this;
}

// Only the Pickle part has been moved from, so other.dispatch_error_ is still valid to read.
Message::Message(Message&& other) noexcept
    : Pickle(std::move(other)), dispatch_error_(other.dispatch_error_) {
  ClearAttachmentCount();
}

Message& Message::operator=(Message&& other) noexcept {
  Pickle::operator=(std::move(other));
  dispatch_error_ = other.dispatch_error_;
  ClearAttachmentCount();
  return *this;
}

Message::~Message() = default;

void Message::ClearAttachmentCount() {
  // A borrowed frame is not ours to write, and a buffer shorter than the header has no count
  // field.
  if (!is_borrowed() && size() >= kHeaderSize)
    StoreUInt32LE(mutable_header() + kAttachmentCountOffset, 0);
}

// The cast restores the sign: 0xFFFFFFFE on the wire is -2.
int32_t Message::routing_id() const {
  return static_cast<int32_t>(LoadUInt32LE(data() + kRoutingIdOffset));
}

void Message::set_routing_id(int32_t routing_id) {
  StoreUInt32LE(mutable_header() + kRoutingIdOffset, static_cast<uint32_t>(routing_id));
}

uint32_t Message::type() const {
  return LoadUInt32LE(data() + kTypeOffset);
}

uint32_t Message::flags() const {
  return LoadUInt32LE(data() + kFlagsOffset);
}

std::unique_ptr<Message> Message::CreateErrorReply(const Message& request) {
  auto reply = std::make_unique<Message>(request.routing_id(), request.type(), PRIORITY_NORMAL);
  uint8_t* header = reply->mutable_header();
  // The bits are added with OR to keep the new reply's own priority and trace reference: 0x400302
  // becomes 0x40031A.
  StoreUInt32LE(header + kFlagsOffset,
                LoadUInt32LE(header + kFlagsOffset) | kReplyBit | kReplyErrorBit);
  // A request too short to hold an id gets a reply with an empty payload.
  if (request.payload_size() >= sizeof(uint32_t))
    reply->WriteUInt32(LoadUInt32LE(request.payload()));
  return reply;
}

uint32_t Message::num_attachments() const {
  return LoadUInt32LE(data() + kAttachmentCountOffset);
}

}  // namespace IPC
