/*
 * Decodes fields in the order they were written by moving one cursor towards the end of the
 * payload. The readers get their bytes from Take(), directly or through ReadUInt32() and
 * ReadLength(), so the bounds check lives in one place; ReadLength() and ReadVectorCount() add
 * their own reasons to fail. Outputs are written only once their bytes have been obtained, so a
 * failed read leaves the caller's value as it was.
 */
#include "ipc_protocol/pickle_iterator.h"

#include <bit>

#include "ipc_protocol/pickle.h"

namespace IPC {

PickleIterator::PickleIterator(const Pickle& pickle)
    : PickleIterator(pickle.payload(), pickle.payload_size()) {}

PickleIterator::PickleIterator(const uint8_t* payload, size_t size)
    : cursor_(payload), end_(payload + size) {}

const uint8_t* PickleIterator::Take(size_t size) {
  // The size is compared before any rounding, so a huge one cannot wrap to a small one.
  if (failed_ || size > static_cast<size_t>(end_ - cursor_)) {
    failed_ = true;
    return nullptr;
  }
  const uint8_t* field = cursor_;
  size_t padded = (size + 3) & ~size_t{3};
  size_t left = static_cast<size_t>(end_ - cursor_);
  // Stops at the end when the last padding is missing: 1 byte wanted with 1 left moves by 1, not
  // 4.
  cursor_ += padded < left ? padded : left;
  return field;
}

bool PickleIterator::ReadUInt32(uint32_t* value) {
  const uint8_t* field = Take(4);
  if (!field)
    return false;
  *value = LoadUInt32LE(field);
  return true;
}

bool PickleIterator::ReadInt(int32_t* value) {
  uint32_t raw;
  if (!ReadUInt32(&raw))
    return false;
  *value = static_cast<int32_t>(raw);
  return true;
}

bool PickleIterator::ReadBool(bool* value) {
  // Only the lowest byte counts: that is what the other side's readers do.
  const uint8_t* field = Take(4);
  if (!field)
    return false;
  *value = field[0] != 0;
  return true;
}

bool PickleIterator::ReadUInt64(uint64_t* value) {
  const uint8_t* field = Take(8);
  if (!field)
    return false;
  *value = static_cast<uint64_t>(LoadUInt32LE(field)) |
           static_cast<uint64_t>(LoadUInt32LE(field + 4)) << 32;
  return true;
}

bool PickleIterator::ReadInt64(int64_t* value) {
  uint64_t raw;
  if (!ReadUInt64(&raw))
    return false;
  *value = static_cast<int64_t>(raw);
  return true;
}

bool PickleIterator::ReadFloat(float* value) {
  uint32_t raw;
  if (!ReadUInt32(&raw))
    return false;
  *value = std::bit_cast<float>(raw);
  return true;
}

bool PickleIterator::ReadLength(size_t* length) {
  int32_t raw;
  if (!ReadInt(&raw))
    return false;
  // Take() has already succeeded here, so the failure must be recorded by hand.
  if (raw < 0) {
    failed_ = true;
    return false;
  }
  *length = static_cast<size_t>(raw);
  return true;
}

bool PickleIterator::ReadString(std::string* value) {
  size_t length;
  if (!ReadLength(&length))
    return false;
  const uint8_t* bytes = Take(length);
  if (!bytes)
    return false;
  value->assign(reinterpret_cast<const char*>(bytes), length);
  return true;
}

bool PickleIterator::ReadString16(std::u16string* value) {
  size_t units;
  if (!ReadLength(&units))
    return false;
  // units < 2^31, so the byte count cannot overflow.
  const uint8_t* bytes = Take(units * 2);
  if (!bytes)
    return false;
  value->resize(units);
  for (size_t i = 0; i < units; ++i)
    (*value)[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return true;
}

bool PickleIterator::ReadVectorCount(size_t min_element_size, size_t* count) {
  size_t raw;
  if (!ReadLength(&raw))
    return false;
  // Avoids dividing by zero below.
  if (min_element_size == 0)
    min_element_size = 1;
  // Dividing avoids the overflow a multiplication could have. With 8 bytes left and 4 per element,
  // a count of 2 passes and 3 fails.
  if (raw > remaining() / min_element_size) {
    failed_ = true;
    return false;
  }
  *count = raw;
  return true;
}

}  // namespace IPC
