/*
 * Feeds hand-built byte streams to a ChannelReader and checks which messages come out, what stays
 * held and what is logged. RawFrame and Le32 build the input, and a delegate records each message:
 * Collector keeps whole copies, SizeCounter only sizes. The cases cover reads split at awkward
 * places, attachment ids, a delegate that stops, and both ways to pass the size limit: a header
 * that announces too much, and held bytes plus a read.
 */
#include "ipc_protocol/channel_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ipc_protocol/ipc_test_support.h"
#include "ipc_protocol/message.h"

namespace IPC {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Concat;
using test::Le32;
using test::RawFrame;

// Keeps owned copies of what the reader hands over.
class Collector : public ChannelReader::Delegate {
 public:
  bool OnFrameRead(const Message& message) override {
    // The message is borrowed for the call only, so the test keeps a copy that outlives the read
    // buffer.
    messages.emplace_back(message);
    // With the default of -1 the count never matches and framing goes on; with 1 the first message
    // already returns false.
    return static_cast<int>(messages.size()) != stop_after;
  }

  std::vector<Message> messages;
  int stop_after = -1;
};

Bytes Payload(const Message& message) {
  return Bytes(message.payload(), message.payload() + message.payload_size());
}

// Three messages of different sizes, one spanning several 4096-byte reads.
Bytes SampleStream() {
  // The multiplier 7 is odd, so any 256 bytes in a row are all different and a shifted or lost
  // piece changes what follows.
  Bytes big(10000);
  for (size_t i = 0; i < big.size(); ++i)
    big[i] = static_cast<uint8_t>(i * 7);
  return Concat({RawFrame(1, 0x3002A, Le32(11)), RawFrame(2, 0x30031, big),
                 RawFrame(3, 0x30022, {})});
}

void ExpectSampleMessages(const std::vector<Message>& messages) {
  // A failed ASSERT leaves only this helper, which is enough to keep the indexing below within
  // bounds.
  ASSERT_EQ(3u, messages.size());
  EXPECT_EQ(1, messages[0].routing_id());
  EXPECT_EQ(Le32(11), Payload(messages[0]));
  EXPECT_EQ(2, messages[1].routing_id());
  EXPECT_EQ(10000u, messages[1].payload_size());
  // 9999 * 7 is 69993, which is 105 as a byte; being the last byte of the payload, it shows that
  // the pieces were joined in full.
  EXPECT_EQ(static_cast<uint8_t>(9999 * 7), messages[1].payload()[9999]);
  EXPECT_EQ(3, messages[2].routing_id());
  EXPECT_EQ(0u, messages[2].payload_size());
}

TEST(ChannelReaderTest, FramesWholeMessagesWhateverTheReadSizes) {
  const Bytes stream = SampleStream();
  // 19, 20 and 21 lie around the 20-byte header, 1 and 3 split header fields, and 4096 spreads the
  // 10020-byte frame over several reads. The whole stream in one read takes the path that holds
  // nothing.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{19}, size_t{20}, size_t{21}, size_t{4096},
                       stream.size()}) {
    SCOPED_TRACE("reads of " + std::to_string(chunk));
    Collector collector;
    ChannelReader reader(&collector);
    for (size_t offset = 0; offset < stream.size(); offset += chunk) {
      size_t size = std::min(chunk, stream.size() - offset);
      ASSERT_EQ(ChannelReader::Result::kOk, reader.OnDataReceived(stream.data() + offset, size));
    }
    ExpectSampleMessages(collector.messages);
    // The stream ends on a frame boundary, so leftover bytes would mean a miscounted frame.
    EXPECT_EQ(0u, reader.held_size());
  }
}

TEST(ChannelReaderTest, NothingIsDeliveredBeforeItIsWhole) {
  const Bytes frame = RawFrame(4, 0x30031, Bytes(28, 0xAB));
  Collector collector;
  ChannelReader reader(&collector);
  // The frame has 20 + 28 = 48 bytes; with 47 of them the header is readable but the payload is
  // one byte short.
  ASSERT_EQ(ChannelReader::Result::kOk, reader.OnDataReceived(frame.data(), frame.size() - 1));
  EXPECT_TRUE(collector.messages.empty());
  EXPECT_EQ(frame.size() - 1, reader.held_size());
  ASSERT_EQ(ChannelReader::Result::kOk, reader.OnDataReceived(&frame.back(), 1));
  ASSERT_EQ(1u, collector.messages.size());
}

TEST(ChannelReaderTest, AttachmentIdsAreFramedAndSkipped) {
  // The header only counts the attachments; their ids are added by hand behind the payload, where
  // the reader expects them.
  Bytes ids(2 * Message::kAttachmentIdSize, 0xEE);
  const Bytes stream = Concat({RawFrame(5, 0x3002A, Le32(1), 2, /*attachments=*/2), ids,
                               RawFrame(6, 0x3002E, Le32(2))});
  Collector collector;
  ChannelReader reader(&collector);
  // Ends inside the ids: the first message is not complete yet.
  size_t split = 20 + 4 + 10;
  ASSERT_EQ(ChannelReader::Result::kOk, reader.OnDataReceived(stream.data(), split));
  EXPECT_TRUE(collector.messages.empty());
  // Had the ids not been skipped, their 0xEE bytes would be read as the next header and the second
  // message would be lost.
  ASSERT_EQ(ChannelReader::Result::kOk,
            reader.OnDataReceived(stream.data() + split, stream.size() - split));
  ASSERT_EQ(2u, collector.messages.size());
  EXPECT_EQ(Le32(1), Payload(collector.messages[0]));
  // The count is 0 although the header says 2, as the message handed over does not include the
  // ids.
  EXPECT_EQ(0u, collector.messages[0].num_attachments());
  EXPECT_EQ(6, collector.messages[1].routing_id());
}

TEST(ChannelReaderTest, AStoppingDelegateGetsNothingMore) {
  const Bytes stream = SampleStream();
  Collector collector;
  // All three messages arrive in one read, so only the delegate's answer can keep the other two
  // back.
  collector.stop_after = 1;
  ChannelReader reader(&collector);
  EXPECT_EQ(ChannelReader::Result::kStopped, reader.OnDataReceived(stream.data(), stream.size()));
  EXPECT_EQ(1u, collector.messages.size());
}

TEST(ChannelReaderTest, HeadersAnnouncingMoreThanTheLimitAreRefusedAtOnce) {
  struct Case {
    const char* what;
    Bytes header;
    const char* logged;
  };
  // The logged size adds the 20 header bytes: 4294967295 + 20 = 4294967315, and 134217728 - 19 +
  // 20 = 134217729. The attachment case comes to 268435455 * 16 + 20 = 4294967300, which would
  // wrap to 4 in 32 bits and pass for a tiny frame.
  const Case cases[] = {
      {"payload size 0xFFFFFFFF", Concat({Le32(0xFFFFFFFF), Le32(1), Le32(1), Le32(2), Le32(0)}),
       "IPC message is too big: 4294967315"},
      {"one byte over the limit",
       Concat({Le32(ChannelReader::kMaximumMessageSize - 19), Le32(1), Le32(1), Le32(2), Le32(0)}),
       "IPC message is too big: 134217729"},
      {"attachment count 0x0FFFFFFF", Concat({Le32(0), Le32(1), Le32(1), Le32(2), Le32(0x0FFFFFFF)}),
       "IPC message is too big: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScopedLogCapture log;
    Collector collector;
    ChannelReader reader(&collector);
    // A whole message first: it is still delivered.
    Bytes stream = Concat({RawFrame(1, 0x30022, {}), c.header});
    // Only the header of the large message is in the stream, so the refusal cannot depend on its
    // payload arriving.
    EXPECT_EQ(ChannelReader::Result::kTooBig, reader.OnDataReceived(stream.data(), stream.size()));
    EXPECT_EQ(1u, collector.messages.size());
    EXPECT_TRUE(log.Contains(c.logged));
  }
}

// Notes sizes only: the messages of the limit test are 128 MiB each.
class SizeCounter : public ChannelReader::Delegate {
 public:
  bool OnFrameRead(const Message& message) override {
    sizes.push_back(message.size());
    return true;
  }
  std::vector<size_t> sizes;
};

// The limit on held bytes plus a new read: a message of exactly the
// limit arrives; one more byte in the read that completes it is too much.
TEST(ChannelReaderTest, HeldBytesPlusAReadMayNotExceedTheLimit) {
  constexpr size_t kLimit = ChannelReader::kMaximumMessageSize;
  // The payload size leaves room for the header, so the whole frame is exactly 134217728 bytes and
  // the header alone is accepted.
  const Bytes header = Concat({Le32(kLimit - 20), Le32(1), Le32(1), Le32(2), Le32(0)});
  const Bytes chunk(1 << 20, 0x5A);
  for (size_t extra : {size_t{0}, size_t{1}}) {
    SCOPED_TRACE("extra bytes: " + std::to_string(extra));
    test::ScopedLogCapture log;
    SizeCounter counter;
    ChannelReader reader(&counter);
    ASSERT_EQ(ChannelReader::Result::kOk, reader.OnDataReceived(header.data(), header.size()));
    size_t fed = header.size();
    // 127 chunks fit after the header; one more would pass the limit by 20 bytes. The frame is
    // still incomplete, so every read here is only held.
    while (fed + chunk.size() < kLimit) {
      ASSERT_EQ(ChannelReader::Result::kOk, reader.OnDataReceived(chunk.data(), chunk.size()));
      fed += chunk.size();
    }
    // This is 1048556 bytes, or 1048557 with the extra one, so a single chunk is long enough for
    // either.
    size_t last = kLimit - fed + extra;
    ChannelReader::Result result = reader.OnDataReceived(chunk.data(), last);
    if (extra == 0) {
      EXPECT_EQ(ChannelReader::Result::kOk, result);
      EXPECT_EQ(std::vector<size_t>{kLimit}, counter.sizes);
    } else {
      EXPECT_EQ(ChannelReader::Result::kTooBig, result);
      // The bytes of the whole message have arrived by now, but the sum is checked before framing,
      // so none of it is delivered.
      EXPECT_TRUE(counter.sizes.empty());
      EXPECT_TRUE(log.Contains("IPC message is too big: 134217729"));
      EXPECT_EQ(0u, reader.held_size());
    }
  }
}

}  // namespace
}  // namespace IPC
