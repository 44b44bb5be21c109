// ChannelReader: cuts a channel's incoming byte stream into messages.
//
// Bytes arrive in reads of any size. When nothing is held from earlier
// reads, messages are framed where the read put them and handed over
// without a copy; only the bytes of a message that spans reads are held and
// joined. A frame is the 20-byte header, the payload and 16 bytes per
// attachment id; the ids are skipped.
//
// Limits (kMaximumMessageSize, 128 MiB): held bytes plus a new read may not
// exceed it, and a header that announces a longer message is refused at
// once rather than buffered towards the limit. Either way the reader logs
// "IPC message is too big: <bytes>" and the channel must close: nothing of
// such a message is ever delivered.
//
// Thread: the channel's (IO) thread. Owned by the channel; the delegate
// must outlive it.
#ifndef IPC_PROTOCOL_CHANNEL_READER_H_
#define IPC_PROTOCOL_CHANNEL_READER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace IPC {

class Message;

class ChannelReader {
 public:
  static constexpr size_t kMaximumMessageSize = 128 * 1024 * 1024;

  class Delegate {
   public:
    // One whole message, borrowed for the call. Returns false to stop
    // framing: the channel has closed, nothing more is to be dispatched.
    virtual bool OnFrameRead(const Message& message) = 0;

   protected:
    virtual ~Delegate() = default;
  };

  enum class Result {
    kOk,       // all whole messages dispatched; the rest is held
    kStopped,  // the delegate stopped framing
    kTooBig,   // over the limit (logged); the held bytes are dropped
  };

  explicit ChannelReader(Delegate* delegate);
  ChannelReader(const ChannelReader&) = delete;
  ChannelReader& operator=(const ChannelReader&) = delete;
  ~ChannelReader();

  Result OnDataReceived(const uint8_t* data, size_t size);

  size_t held_size() const { return held_.size(); }

 private:
  // Frames what `data` holds; `*consumed` = bytes of whole messages.
  Result Frame(const uint8_t* data, size_t size, size_t* consumed);

  Delegate* const delegate_;
  std::vector<uint8_t> held_;
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_CHANNEL_READER_H_
