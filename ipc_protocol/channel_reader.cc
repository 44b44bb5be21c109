/*
 * Cuts a byte stream into messages and hands each to the delegate as a view into the buffer being
 * framed. OnDataReceived picks that buffer, the caller's read or the held bytes joined with it,
 * and Frame walks it. Whatever Frame does not consume waits in held_ for the next read.
 */
#include "ipc_protocol/channel_reader.h"

#include "base/logging.h"
#include "ipc_protocol/message.h"

namespace IPC {

namespace {

// A held buffer this large is given back once it is empty again, so one
// big message does not pin its memory for the channel's life.
constexpr size_t kKeptHeldCapacity = 64 * 1024;

}  // namespace

ChannelReader::ChannelReader(Delegate* delegate) : delegate_(delegate) {}

ChannelReader::~ChannelReader() = default;

ChannelReader::Result ChannelReader::OnDataReceived(const uint8_t* data, size_t size) {
  size_t consumed = 0;
  if (held_.empty()) {
    Result result = Frame(data, size, &consumed);
    if (result != Result::kOk)
      return result;
    // The caller's buffer is only borrowed, so the unfinished tail is copied.
    held_.assign(data + consumed, data + size);
    return Result::kOk;
  }

  if (held_.size() + size > kMaximumMessageSize) {
    LOG(WARNING) << "IPC message is too big: " << held_.size() + size;
    held_.clear();
    held_.shrink_to_fit();
    return Result::kTooBig;
  }
  held_.insert(held_.end(), data, data + size);
  Result result = Frame(held_.data(), held_.size(), &consumed);
  if (result == Result::kStopped)
    return result;
  if (result == Result::kTooBig) {
    held_.clear();
    held_.shrink_to_fit();
    return result;
  }
  // Erasing waits until Frame is done, because the messages it hands out point into held_.
  held_.erase(held_.begin(), held_.begin() + static_cast<ptrdiff_t>(consumed));
  if (held_.empty() && held_.capacity() > kKeptHeldCapacity)
    held_.shrink_to_fit();
  return Result::kOk;
}

ChannelReader::Result ChannelReader::Frame(const uint8_t* data, size_t size, size_t* consumed) {
  size_t offset = 0;
  // offset grows only by frames that fit, so the subtraction cannot wrap.
  while (size - offset >= Message::kHeaderSize) {
    const uint8_t* header = data + offset;
    uint64_t payload_size = LoadUInt32LE(header);
    uint64_t attachments = LoadUInt32LE(header + 16);
    // 64-bit sums: a hostile header cannot wrap them.
    uint64_t frame_size = Message::kHeaderSize + payload_size + attachments * Message::kAttachmentIdSize;
    if (frame_size > kMaximumMessageSize) {
      LOG(WARNING) << "IPC message is too big: " << frame_size;
      *consumed = offset;
      return Result::kTooBig;
    }
    if (size - offset < frame_size)
      break;
    // The view leaves out attachment ids, but offset passes them: 4 payload bytes and 2
    // attachments give a 24-byte message and a 56-byte step.
    Message message =
        Message::Borrow(header, Message::kHeaderSize + static_cast<size_t>(payload_size));
    offset += static_cast<size_t>(frame_size);
    if (!delegate_->OnFrameRead(message)) {
      *consumed = offset;
      return Result::kStopped;
    }
  }
  *consumed = offset;
  return Result::kOk;
}

}  // namespace IPC
