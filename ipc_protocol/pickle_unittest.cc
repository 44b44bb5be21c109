/*
 * Checks the pickle encoding against literal bytes in both directions, then the reader against
 * malformed and shortened payloads. The two larger tests are tables: each row pairs bytes with
 * small lambdas, and a loop at the end runs every row with a fresh pickle or iterator, so rows do
 * not affect one another. A new field type needs a row in the first table, and a new way to fail
 * needs one in the second.
 */
#include "ipc_protocol/pickle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ipc_protocol/pickle_iterator.h"

namespace IPC {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes PayloadOf(const Pickle& pickle) {
  return Bytes(pickle.payload(), pickle.payload() + pickle.payload_size());
}

// Every field type as it must appear on the wire, and read back from
// exactly those bytes.
TEST(PickleTest, FieldEncodingsAreByteExact) {
  // One row: write must produce wire, and read_back must return true only if the values decoded
  // from wire equal those written. The text in what labels a failure.
  struct Case {
    const char* what;
    std::function<void(Pickle*)> write;
    Bytes wire;
    std::function<bool(PickleIterator*)> read_back;
  };
  const Case cases[] = {
      {"int32", [](Pickle* p) { p->WriteInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF},
       [](PickleIterator* it) { int32_t v; return it->ReadInt(&v) && v == -2; }},
      {"uint32", [](Pickle* p) { p->WriteUInt32(0x80000001u); }, {0x01, 0, 0, 0x80},
       [](PickleIterator* it) { uint32_t v; return it->ReadUInt32(&v) && v == 0x80000001u; }},
      {"bool true", [](Pickle* p) { p->WriteBool(true); }, {1, 0, 0, 0},
       [](PickleIterator* it) { bool v = false; return it->ReadBool(&v) && v; }},
      {"bool false", [](Pickle* p) { p->WriteBool(false); }, {0, 0, 0, 0},
       [](PickleIterator* it) { bool v = true; return it->ReadBool(&v) && !v; }},
      {"int64 aligned to 4 only",
       [](Pickle* p) {
         // The 32-bit value fills offsets 0 to 3 and the 64-bit one starts at 4, not 8, giving 12
         // bytes with no gap.
         p->WriteInt(1);
         p->WriteInt64(0x0102030405060708);
       },
       {1, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1},
       [](PickleIterator* it) {
         int32_t a;
         int64_t b;
         return it->ReadInt(&a) && it->ReadInt64(&b) && a == 1 && b == 0x0102030405060708;
       }},
      {"negative int64", [](Pickle* p) { p->WriteInt64(-1); }, Bytes(8, 0xFF),
       [](PickleIterator* it) { int64_t v; return it->ReadInt64(&v) && v == -1; }},
      {"float as raw bytes", [](Pickle* p) { p->WriteFloat(1.0f); }, {0, 0, 0x80, 0x3F},
       [](PickleIterator* it) { float v; return it->ReadFloat(&v) && v == 1.0f; }},
      {"empty byte string", [](Pickle* p) { p->WriteString(""); }, {0, 0, 0, 0},
       [](PickleIterator* it) { std::string v = "x"; return it->ReadString(&v) && v.empty(); }},
      {"byte string of 5: 4 + 8 bytes, 3 zero",
       [](Pickle* p) { p->WriteString("abcde"); },
       {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0},
       [](PickleIterator* it) { std::string v; return it->ReadString(&v) && v == "abcde"; }},
      {"byte string of 4: no padding", [](Pickle* p) { p->WriteString("abcd"); },
       {4, 0, 0, 0, 'a', 'b', 'c', 'd'},
       [](PickleIterator* it) { std::string v; return it->ReadString(&v) && v == "abcd"; }},
      {"byte string with UTF-8 and NUL passes byte for byte",
       [](Pickle* p) { p->WriteString(std::string("\xE6\xB8\xB8\0", 4)); },
       {4, 0, 0, 0, 0xE6, 0xB8, 0xB8, 0},
       [](PickleIterator* it) {
         // The explicit length of 4 keeps the final zero byte, which construction from a plain C
         // string would cut off.
         std::string v;
         return it->ReadString(&v) && v == std::string("\xE6\xB8\xB8\0", 4);
       }},
      {"UTF-16 string of 3 units", [](Pickle* p) { p->WriteString16(u"ab\u6E38"); },
       {3, 0, 0, 0, 'a', 0, 'b', 0, 0x38, 0x6E, 0, 0},
       [](PickleIterator* it) { std::u16string v; return it->ReadString16(&v) && v == u"ab\u6E38"; }},
      {"UTF-16 string with a surrogate pair", [](Pickle* p) { p->WriteString16(u"\U0001F600"); },
       {2, 0, 0, 0, 0x3D, 0xD8, 0x00, 0xDE},
       [](PickleIterator* it) { std::u16string v; return it->ReadString16(&v) && v == u"\U0001F600"; }},
      {"empty UTF-16 string", [](Pickle* p) { p->WriteString16(u""); }, {0, 0, 0, 0},
       [](PickleIterator* it) { std::u16string v = u"x"; return it->ReadString16(&v) && v.empty(); }},
      {"empty vector: 4 bytes", [](Pickle* p) { p->WriteVectorCount(0); }, {0, 0, 0, 0},
       [](PickleIterator* it) { size_t n = 9; return it->ReadVectorCount(4, &n) && n == 0; }},
      {"vector of byte strings",
       [](Pickle* p) {
         // The count takes 4 bytes and each string 4 for its length plus 4 for its padded text, 20
         // in all.
         p->WriteVectorCount(2);
         p->WriteString("a");
         p->WriteString("bc");
       },
       {2, 0, 0, 0, 1, 0, 0, 0, 'a', 0, 0, 0, 2, 0, 0, 0, 'b', 'c', 0, 0},
       [](PickleIterator* it) {
         // After the count 16 bytes remain, room for 4 elements of at least 4 bytes, so a count of
         // 2 passes.
         size_t n;
         std::string a, b;
         return it->ReadVectorCount(4, &n) && n == 2 && it->ReadString(&a) &&
                it->ReadString(&b) && a == "a" && b == "bc";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pickle pickle;
    c.write(&pickle);
    EXPECT_EQ(c.wire, PayloadOf(pickle));
    // Reads the literal bytes and not the pickle's own output, so a mistake made alike in writer
    // and reader cannot cancel out.
    PickleIterator iter(c.wire.data(), c.wire.size());
    EXPECT_TRUE(c.read_back(&iter));
    // Padding must be consumed as well. remaining() is also 0 after a failure, so this check means
    // something only together with the one above.
    EXPECT_EQ(0u, iter.remaining());
  }
}

// Readers of another process's bytes: each of these must fail cleanly,
// without reading past the end or allocating what the bytes claim.
TEST(PickleIteratorTest, HostileInputFailsTheField) {
  struct Case {
    const char* what;
    Bytes payload;
    std::function<bool(PickleIterator*)> read;
  };
  // Rows fail at different points. The string of length 5 has 4 bytes left, the half unit needs 4
  // bytes and has 3, and a count of 3 meets 8 bytes, which hold only 2 elements of 4.
  const Case cases[] = {
      {"int32 from 3 bytes", {1, 2, 3}, [](PickleIterator* it) { int32_t v; return it->ReadInt(&v); }},
      {"int64 from 4 bytes", {1, 2, 3, 4}, [](PickleIterator* it) { int64_t v; return it->ReadInt64(&v); }},
      {"bool from nothing", {}, [](PickleIterator* it) { bool v; return it->ReadBool(&v); }},
      {"string longer than the payload", {5, 0, 0, 0, 'a', 'b', 'c', 'd'},
       [](PickleIterator* it) { std::string v; return it->ReadString(&v); }},
      {"string of negative length", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'd'},
       [](PickleIterator* it) { std::string v; return it->ReadString(&v); }},
      {"string claiming 2 GiB", {0xFF, 0xFF, 0xFF, 0x7F},
       [](PickleIterator* it) { std::string v; return it->ReadString(&v); }},
      {"UTF-16 string with a half unit", {2, 0, 0, 0, 'a', 0, 'b'},
       [](PickleIterator* it) { std::u16string v; return it->ReadString16(&v); }},
      {"UTF-16 string claiming 2^30 units", {0, 0, 0, 0x40, 'a', 0, 'b', 0},
       [](PickleIterator* it) { std::u16string v; return it->ReadString16(&v); }},
      {"UTF-16 string of negative length", {0xFE, 0xFF, 0xFF, 0xFF},
       [](PickleIterator* it) { std::u16string v; return it->ReadString16(&v); }},
      {"vector count that cannot be held", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0},
       [](PickleIterator* it) { size_t n; return it->ReadVectorCount(4, &n); }},
      {"vector count one more than fits", {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       [](PickleIterator* it) { size_t n; return it->ReadVectorCount(4, &n); }},
      {"negative vector count", {0xFF, 0xFF, 0xFF, 0xFF},
       [](PickleIterator* it) { size_t n; return it->ReadVectorCount(4, &n); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PickleIterator iter(c.payload.data(), c.payload.size());
    EXPECT_FALSE(c.read(&iter));
    EXPECT_TRUE(iter.failed());
    // Nothing after a failed field reads as valid.
    int32_t next;
    // In the row with length 5 the 4 text bytes are still unread and would decode as an int if the
    // failure did not stick.
    EXPECT_FALSE(iter.ReadInt(&next));
  }
}

TEST(PickleIteratorTest, BooleanIsTheLowestByteOnly) {
  // As a 32-bit integer the first field is 256, not zero, yet its lowest byte is 0 and so it reads
  // as false.
  const Bytes payload = {0x00, 0x01, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00};
  PickleIterator iter(payload.data(), payload.size());
  // Each starts as the opposite of the expected result, so an output left unwritten would show.
  bool first = true, second = false;
  ASSERT_TRUE(iter.ReadBool(&first));
  ASSERT_TRUE(iter.ReadBool(&second));
  EXPECT_FALSE(first);
  EXPECT_TRUE(second);
}

TEST(PickleIteratorTest, MissingPaddingAfterTheLastFieldIsAccepted) {
  // Length 1 and its byte, without the 3 zero bytes a writer would add.
  const Bytes payload = {1, 0, 0, 0, 'a'};
  PickleIterator iter(payload.data(), payload.size());
  std::string value;
  ASSERT_TRUE(iter.ReadString(&value));
  EXPECT_EQ("a", value);
  // The cursor must stop at the end; moving the full 4 bytes would pass it and make the unsigned
  // difference huge.
  EXPECT_EQ(0u, iter.remaining());
}

}  // namespace
}  // namespace IPC
