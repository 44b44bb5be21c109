// PickleIterator: the reading cursor over a pickle's payload (encoding in
// pickle.h). Payloads come from another process, so every read checks what
// is left before it touches or allocates anything:
//
//   PickleIterator iter(message);
//   int32_t code;
//   std::u16string text;
//   if (!iter.ReadInt(&code) || !iter.ReadString16(&text))
//     return false;  // short, negative length, ...
//
// A read fails when fewer bytes remain than the field needs or a length or
// count is negative; a vector count also fails when the remaining bytes
// cannot hold that many elements of their smallest encoding. After a failed
// read every later read fails too, so a reader cannot resynchronise on
// garbage. Padding after the last field of a payload may be missing.
//
// Thread: the caller's. Borrows the pickle, which must outlive it.
#ifndef IPC_PROTOCOL_PICKLE_ITERATOR_H_
#define IPC_PROTOCOL_PICKLE_ITERATOR_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace IPC {

class Pickle;

class PickleIterator {
 public:
  explicit PickleIterator(const Pickle& pickle);
  PickleIterator(const uint8_t* payload, size_t size);

  bool ReadBool(bool* value);
  bool ReadInt(int32_t* value);
  bool ReadUInt32(uint32_t* value);
  bool ReadInt64(int64_t* value);
  bool ReadUInt64(uint64_t* value);
  bool ReadFloat(float* value);
  bool ReadString(std::string* value);
  bool ReadString16(std::u16string* value);
  // The element count in front of a vector whose elements each take at
  // least `min_element_size` bytes (4 for any element of this encoding).
  bool ReadVectorCount(size_t min_element_size, size_t* count);

  size_t remaining() const { return failed_ ? 0 : static_cast<size_t>(end_ - cursor_); }
  bool failed() const { return failed_; }

 private:
  // The next `size` bytes, with the cursor moved past them and their
  // padding; null (and failed) when fewer remain.
  const uint8_t* Take(size_t size);
  // A 32-bit length that must not be negative.
  bool ReadLength(size_t* length);

  const uint8_t* cursor_;
  const uint8_t* end_;
  bool failed_ = false;
};

}  // namespace IPC

#endif  // IPC_PROTOCOL_PICKLE_ITERATOR_H_
