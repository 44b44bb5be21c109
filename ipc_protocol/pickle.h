// Pickle: the field encoding of IPC payloads. Fields follow one another from
// payload offset 0; each starts at a multiple of 4 and the bytes that round a
// field up to a multiple of 4 are zero, so a payload's size is always a
// multiple of 4. All integers are little-endian.
//
//   field          bytes on the wire
//   32-bit int     4
//   Boolean        a 32-bit 1 or 0
//   64-bit int     8 (aligned to 4 only)
//   float          4 raw IEEE-754 bytes
//   byte string    32-bit length, the bytes, zero padding; no terminating zero
//   UTF-16 string  32-bit length in 16-bit units, UTF-16LE, zero padding
//   vector         32-bit element count, then the elements
//   structure      its fields in declaration order, nothing around them
//
//   Pickle pickle;
//   pickle.WriteInt(7);
//   pickle.WriteString("abcde");  // 4 + 8 bytes
//   PickleIterator iter(pickle);  // reading: see pickle_iterator.h
//
// A Pickle may carry a fixed-size header in front of its payload (a
// Message's 20 bytes); the header's first 4 bytes always hold the payload
// size. Writing is for owned pickles only: a Pickle that borrows received
// bytes is read-only, and copying or moving it makes an owned copy.
//
// Thread: one at a time; moves freely between threads.
#ifndef IPC_PROTOCOL_PICKLE_H_
#define IPC_PROTOCOL_PICKLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace IPC {

class Pickle {
 public:
  // An empty payload without a header.
  Pickle();
  // An owned copy of `size` payload bytes (no header).
  Pickle(const void* payload, size_t size);
  Pickle(const Pickle& other);
  Pickle& operator=(const Pickle& other);
  Pickle(Pickle&& other) noexcept;
  Pickle& operator=(Pickle&& other) noexcept;
  virtual ~Pickle();

  const uint8_t* payload() const { return data() + header_size_; }
  size_t payload_size() const { return size() - header_size_; }

  // Header and payload, as they go on the wire.
  const uint8_t* data() const { return borrowed_ ? borrowed_ : buffer_.data(); }
  size_t size() const { return borrowed_ ? borrowed_size_ : buffer_.size(); }

  void WriteBool(bool value) { WriteUInt32(value ? 1 : 0); }
  void WriteInt(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }
  void WriteUInt32(uint32_t value);
  void WriteInt64(int64_t value) { WriteUInt64(static_cast<uint64_t>(value)); }
  void WriteUInt64(uint64_t value);
  void WriteFloat(float value);
  void WriteString(std::string_view value);
  void WriteString16(std::u16string_view value);
  // The count in front of a vector's elements.
  void WriteVectorCount(size_t count);

 protected:
  // An owned pickle with a zeroed header of `header_size` bytes.
  explicit Pickle(size_t header_size);
  // A read-only pickle over `size` bytes (header and payload) that the
  // caller keeps alive for the pickle's lifetime.
  Pickle(const uint8_t* bytes, size_t size, size_t header_size, bool borrow);

  size_t header_size() const { return header_size_; }
  bool is_borrowed() const { return borrowed_ != nullptr; }
  // Owned pickles only.
  uint8_t* mutable_header();

 private:
  // Grows the payload by `size` bytes rounded up to a multiple of 4 (the
  // rounding bytes zero) and returns where the `size` bytes go.
  uint8_t* Append(size_t size);

  size_t header_size_ = 0;
  std::vector<uint8_t> buffer_;
  const uint8_t* borrowed_ = nullptr;
  size_t borrowed_size_ = 0;
};

// Little-endian helpers shared by the header and field code.
inline uint32_t LoadUInt32LE(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void StoreUInt32LE(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  p[2] = static_cast<uint8_t>(value >> 16);
  p[3] = static_cast<uint8_t>(value >> 24);
}

}  // namespace IPC

#endif  // IPC_PROTOCOL_PICKLE_H_
