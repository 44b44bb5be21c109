// The message header and the whole catalogue, checked against wire bytes
// written out by hand: what a peer built from the protocol text alone
// would send and expect.
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ipc_protocol/child_process_messages.h"
#include "ipc_protocol/ferrow_messages.h"
#include "ipc_protocol/ipc_test_support.h"
#include "ipc_protocol/pickle_iterator.h"

namespace IPC {
namespace {

using Bytes = std::vector<uint8_t>;
using test::Concat;
using test::Le32;

// data() starts at the header, so the result is header and payload together.
Bytes WireBytes(const Message& message) {
  return Bytes(message.data(), message.data() + message.size());
}

// The flags word holds a trace reference that differs per message; the
// rest of the header and the payload are fixed.
Bytes WithoutFlags(Bytes wire) {
  for (int i = 12; i < 16; ++i)
    wire[i] = 0;
  return wire;
}

// Text bytes only; the expected payloads spell out the length before them and the zero padding
// after them.
Bytes Utf8(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

TEST(MessageTest, HeaderLayoutAndFlags) {
  // The two messages must be built back to back, because the last check expects their counts to be
  // consecutive.
  Message first(5, 0x30031, Message::PRIORITY_NORMAL);
  first.WriteInt(1);
  Message second(kRoutingIdControl, 0x20015, Message::PRIORITY_NORMAL);

  EXPECT_EQ(Concat({Le32(4), Le32(5), Le32(0x30031), Le32(0), Le32(0), Le32(1)}),
            WithoutFlags(WireBytes(first)));
  EXPECT_EQ(24u, first.size());
  EXPECT_EQ(5, first.routing_id());
  EXPECT_EQ(0x30031u, first.type());

  // Priority 2, no synchronous or reply bits, then the trace reference:
  // this process's message count and the low bits of its process id.
  for (const Message* message : {&first, &second}) {
    // The low byte holds priority, the synchronous bit and the reply flags, so comparing it with 2
    // also proves that the other six bits are clear.
    EXPECT_EQ(2u, message->flags() & 0xFF);
    EXPECT_EQ(static_cast<uint32_t>(getpid()) & 0x3FF, message->flags() >> 22);
  }
  uint32_t first_count = (first.flags() >> 8) & 0x3FFF;
  uint32_t second_count = (second.flags() >> 8) & 0x3FFF;
  // Masking after the addition covers the wrap of the 14-bit field, where 0x3FFF is followed by 0.
  EXPECT_EQ((first_count + 1) & 0x3FFF, second_count);
}

TEST(MessageTest, ReceivedCopiesDropAttachmentIdsAndTheirCount) {
  // The header claims two ids but none follow, so the frame is 24 bytes and still agrees with its
  // payload size of 4.
  Bytes frame = test::RawFrame(7, 0x3002A, Le32(3), 2, /*attachments=*/2);
  Message borrowed = Message::Borrow(frame.data(), frame.size());
  EXPECT_EQ(2u, borrowed.num_attachments());
  // Copying is what makes the message owned; the borrowed view above still reports the count from
  // the wire.
  Message owned(borrowed);
  EXPECT_EQ(0u, owned.num_attachments());
  EXPECT_EQ(7, owned.routing_id());
  EXPECT_EQ(Le32(3), Bytes(owned.payload(), owned.payload() + owned.payload_size()));
}

// The string lengths exercise different paddings: 9 and 1 bytes need three zeros, 10 and 2 need
// two, and the empty filter needs none. The last Boolean differs from the other two, so swapping
// it with either would show.
StartDownloadParams SampleParams() {
  StartDownloadParams params;
  params.task_id = 7;
  params.root_path = "D:\\\xE6\xB8\xB8\xE6\x88\x8F";  // "D:\游戏", UTF-8
  params.thread_count = "4";
  params.file_filter = "";
  params.patch_names = {"patch1.tw2", "p2"};
  params.kind = 2;
  params.engine_log = true;
  params.use_https = true;
  params.split_parts = false;
  return params;
}

// Each value has a recognisable encoding: -1 is 0xFFFFFFFF, 0.5 is 0x3F000000 and 12.25 is
// 0x41440000. bytes_done needs more than 32 bits and goes out low word first, as 2 then 1, so a
// dropped or swapped half is noticed.
DownloadProgress SampleProgress() {
  DownloadProgress progress;
  progress.speed_mb = -1;
  progress.progress = 0.5f;
  progress.rest_seconds = 12.25f;
  progress.bytes_done = 0x100000002;
  progress.total_bytes = 3;
  return progress;
}

// Every message of the catalogue: type, routing and payload on the wire,
// and its reader (where it has one) getting the values back.
TEST(MessageCatalogueTest, EveryMessageIsByteExact) {
  // One row of the table. `payload` is the expected encoding without the header, and `read_back`
  // returns true only if the reader succeeds and yields the values the message was created with.
  struct Case {
    const char* name;
    std::unique_ptr<Message> message;
    int32_t routing_id;
    uint32_t type;
    Bytes payload;
    std::function<bool(const Message&)> read_back;  // null: no payload
    // Zero bytes after the last field, which a reader does not need.
    size_t trailing_padding = 0;
  };
  // The empty strings and empty vector shrink to a bare zero length or count each, which leaves
  // nine words, 36 bytes, and no padding.
  StartDownloadParams no_patches = SampleParams();
  no_patches.patch_names.clear();
  no_patches.kind = 6;
  no_patches.root_path = "";
  no_patches.thread_count = "";

  Case cases[] = {
      {"ChildProcessMsg_Shutdown", ChildProcessMsg_Shutdown::Create(), kRoutingIdControl, 0x20015,
       {}, nullptr},
      {"ChildProcessMsg_SetProcessBackgrounded", ChildProcessMsg_SetProcessBackgrounded::Create(true),
       kRoutingIdControl, 0x2001F, Le32(1),
       [](const Message& m) {
         // Starts as the opposite of the value sent, so a reader that reports success without
         // storing anything still fails.
         bool value = false;
         return ChildProcessMsg_SetProcessBackgrounded::Read(m, &value) && value;
       }},
      {"ChildProcessHostMsg_ShutdownRequest", ChildProcessHostMsg_ShutdownRequest::Create(),
       kRoutingIdControl, 0x20024, {}, nullptr},
      {"FerrowProcessMsg_StartDownLoad", FerrowProcessMsg_StartDownLoad::Create(SampleParams()),
       kRoutingIdControl, 0x30020,
       Concat({Le32(7),                                            // task_id
               Le32(9), Utf8("D:\\\xE6\xB8\xB8\xE6\x88\x8F"), {0, 0, 0},  // root_path
               Le32(1), {'4', 0, 0, 0},                            // thread_count
               Le32(0),                                            // file_filter
               Le32(2),                                            // patch_names
               Le32(10), Utf8("patch1.tw2"), {0, 0},               //   [0]
               Le32(2), {'p', '2', 0, 0},                          //   [1]
               Le32(2), Le32(1), Le32(1), Le32(0)}),               // kind, three Booleans
       [](const Message& m) {
         StartDownloadParams params;
         return FerrowProcessMsg_StartDownLoad::Read(m, &params) && params == SampleParams();
       }},
      {"FerrowProcessMsg_StartDownLoad with an empty vector",
       FerrowProcessMsg_StartDownLoad::Create(no_patches), kRoutingIdControl, 0x30020,
       Concat({Le32(7), Le32(0), Le32(0), Le32(0), /*patch_names: count only*/ Le32(0), Le32(6),
               Le32(1), Le32(1), Le32(0)}),
       [no_patches](const Message& m) {
         // Compared with the modified copy, not with SampleParams(), since five fields differ.
         StartDownloadParams params;
         return FerrowProcessMsg_StartDownLoad::Read(m, &params) && params == no_patches;
       }},
      {"FerrowProcessMsg_StopDownload", FerrowProcessMsg_StopDownload::Create(9), 9, 0x30022, {},
       nullptr},
      {"FerrowProcessMsg_DownloadSpeedLimit", FerrowProcessMsg_DownloadSpeedLimit::Create(9, 5), 9,
       0x30024, Le32(5),
       [](const Message& m) {
         int32_t limit = 0;
         return FerrowProcessMsg_DownloadSpeedLimit::Read(m, &limit) && limit == 5;
       }},
      {"FerrowProcessHostMsg_OutputInfo",
       FerrowProcessHostMsg_OutputInfo::Create(9, kOutputVersion, u"3.1.0"), 9, 0x3002A,
       Concat({Le32(3), Le32(5), {'3', 0, '.', 0, '1', 0, '.', 0, '0', 0, 0, 0}}),
       [](const Message& m) {
         // The length word counts UTF-16 units, not bytes: 5 units take 10 bytes, and two zeros
         // pad them to 12. The text ends at byte 18 of the 20-byte payload, hence the trailing
         // padding of 2 for this row.
         int32_t code = -1;
         std::u16string text;
         return FerrowProcessHostMsg_OutputInfo::Read(m, &code, &text) && code == 3 &&
                text == u"3.1.0";
       },
       2},
      {"FerrowProcessHostMsg_FinishInfo", FerrowProcessHostMsg_FinishInfo::Create(9, 0, u""), 9,
       0x3002E, Concat({Le32(0), Le32(0)}),
       [](const Message& m) {
         int32_t code = -1;
         // Starts non-empty, so the reader has to clear the old text when the received length is
         // zero.
         std::u16string text = u"x";
         return FerrowProcessHostMsg_FinishInfo::Read(m, &code, &text) && code == 0 &&
                text.empty();
       }},
      {"FerrowProcessHostMsg_ProgressInfo: 28 bytes",
       FerrowProcessHostMsg_ProgressInfo::Create(9, SampleProgress()), 9, 0x30031,
       Concat({Le32(0xFFFFFFFF), Le32(0x3F000000), Le32(0x41440000), Le32(2), Le32(1), Le32(3),
               Le32(0)}),
       [](const Message& m) {
         // Four bytes each for speed, progress and rest time, then eight each for the two byte
         // counts, make the 28 bytes.
         DownloadProgress progress;
         return FerrowProcessHostMsg_ProgressInfo::Read(m, &progress) &&
                progress == SampleProgress();
       }},
  };

  for (Case& c : cases) {
    // Adds the row's name to any failure below, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    const Message& message = *c.message;
    // Flags and attachment count are expected as zero: WithoutFlags() blanks the first, and new
    // messages carry no attachments.
    Bytes expected = Concat({Le32(static_cast<uint32_t>(c.payload.size())),
                             Le32(static_cast<uint32_t>(c.routing_id)), Le32(c.type), Le32(0),
                             Le32(0), c.payload});
    EXPECT_EQ(expected, WithoutFlags(WireBytes(message)));
    EXPECT_EQ(Message::PRIORITY_NORMAL, message.priority());
    // Padding keeps every payload a whole number of words, even when its last field is a string.
    EXPECT_EQ(0u, message.payload_size() % 4);
    // Rows without a reader have an empty payload, so there is nothing to read back or cut.
    if (!c.read_back)
      continue;

    // Received from the wire, it reads back whole...
    Bytes wire = WireBytes(message);
    // This constructor copies the bytes as it would for a received frame, so the reader does not
    // see the object Create() built.
    Message received(wire.data(), wire.size());
    EXPECT_TRUE(c.read_back(received));
    EXPECT_FALSE(received.dispatch_error());

    // ...and a payload cut short anywhere fails that message and marks it.
    for (size_t cut = 0; cut < c.payload.size() - c.trailing_padding; ++cut) {
      SCOPED_TRACE("payload cut to " + std::to_string(cut));
      // RawFrame() writes the shortened length into the header, so the frame itself is consistent
      // and passes the constructor's CHECK. Only the reader can notice that fields are missing.
      Bytes truncated = test::RawFrame(c.routing_id, c.type, Bytes(c.payload.begin(), c.payload.begin() + cut));
      Message short_message(truncated.data(), truncated.size());
      EXPECT_FALSE(c.read_back(short_message));
      // `read_back` is also false when values merely differ, so the mark is what shows that the
      // read itself failed. The message is new for each cut, so no earlier mark carries over.
      EXPECT_TRUE(short_message.dispatch_error());
    }
  }
}

// Plain decimal values check the constants independently of the hexadecimal ones in the table
// above: 131093 is 2 * 65536 + 21, and 196657 is 3 * 65536 + 49.
TEST(MessageCatalogueTest, TypeValuesAreClassTimes65536PlusNumber) {
  EXPECT_EQ(131093u, ChildProcessMsg_Shutdown::kType);
  EXPECT_EQ(131103u, ChildProcessMsg_SetProcessBackgrounded::kType);
  EXPECT_EQ(131108u, ChildProcessHostMsg_ShutdownRequest::kType);
  EXPECT_EQ(196640u, FerrowProcessMsg_StartDownLoad::kType);
  EXPECT_EQ(196642u, FerrowProcessMsg_StopDownload::kType);
  EXPECT_EQ(196644u, FerrowProcessMsg_DownloadSpeedLimit::kType);
  EXPECT_EQ(196650u, FerrowProcessHostMsg_OutputInfo::kType);
  EXPECT_EQ(196654u, FerrowProcessHostMsg_FinishInfo::kType);
  EXPECT_EQ(196657u, FerrowProcessHostMsg_ProgressInfo::kType);
}

TEST(MessageCatalogueTest, HostileStartRequestsFailWithoutHugeAllocations) {
  struct Case {
    const char* what;
    Bytes payload;
  };
  // Every payload is well formed up to one length or count that lies. 0xFFFFFFFF reads as -1 in a
  // signed field, the count of 2^31-1 is followed by only 8 bytes, and the name of 100 bytes by
  // only 4. Sizing a vector from such a count would ask for about two billion strings.
  const Case cases[] = {
      {"negative root_path length", Concat({Le32(7), Le32(0xFFFFFFFF)})},
      {"patch count of 2^31-1", Concat({Le32(7), Le32(0), Le32(0), Le32(0), Le32(0x7FFFFFFF),
                                        Le32(0), Le32(0)})},
      {"negative patch count", Concat({Le32(7), Le32(0), Le32(0), Le32(0), Le32(0xFFFFFFFF)})},
      {"patch name running past the end",
       Concat({Le32(7), Le32(0), Le32(0), Le32(0), Le32(1), Le32(100), Le32(0)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The frame's own size field is correct, so the message can be constructed and the false
    // length is left for the reader to meet.
    Bytes frame = test::RawFrame(kRoutingIdControl, FerrowProcessMsg_StartDownLoad::kType, c.payload);
    Message message(frame.data(), frame.size());
    StartDownloadParams params;
    EXPECT_FALSE(FerrowProcessMsg_StartDownLoad::Read(message, &params));
    // The mark has to be set as well as the result being false, because the receiving endpoint's
    // bad-message reaction depends on it.
    EXPECT_TRUE(message.dispatch_error());
  }
}

}  // namespace
}  // namespace IPC
