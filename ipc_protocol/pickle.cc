/*
 * Builds a payload in one growable byte buffer that begins with an optional header. The Write
 * methods turn values into little-endian bytes and get their space from Append(), which pads to 4
 * bytes and keeps the header's size field current. A pickle can instead point at bytes it does not
 * own; data() and size() hide the difference, and copying or moving such a pickle reads through
 * them so that the result owns its bytes.
 */
#include "ipc_protocol/pickle.h"

#include <bit>
#include <cstring>
#include <limits>
#include <utility>

#include "base/logging.h"

namespace IPC {

namespace {

// Most messages of this system fit; saves the first reallocations.
constexpr size_t kInitialCapacity = 64;

// Rounds up to a multiple of 4: 5 gives 8, 4 stays 4 and 0 stays 0.
size_t AlignUp4(size_t size) {
  return (size + 3) & ~size_t{3};
}

}  // namespace

Pickle::Pickle() : Pickle(size_t{0}) {}

Pickle::Pickle(size_t header_size) : header_size_(header_size) {
  buffer_.reserve(header_size + kInitialCapacity);
  buffer_.resize(header_size);
}

Pickle::Pickle(const void* payload, size_t size) : Pickle(size_t{0}) {
  const auto* bytes = static_cast<const uint8_t*>(payload);
  buffer_.assign(bytes, bytes + size);
}

Pickle::Pickle(const uint8_t* bytes, size_t size, size_t header_size, bool borrow)
    : header_size_(header_size) {
  // payload_size() subtracts the header size from the total, so a shorter input would wrap around
  // to a huge value.
  CHECK(size >= header_size);
  if (borrow) {
    borrowed_ = bytes;
    borrowed_size_ = size;
  } else {
    buffer_.assign(bytes, bytes + size);
  }
}

Pickle::Pickle(const Pickle& other)
    : header_size_(other.header_size_), buffer_(other.data(), other.data() + other.size()) {}

Pickle& Pickle::operator=(const Pickle& other) {
  if (this != &other) {
    header_size_ = other.header_size_;
    buffer_.assign(other.data(), other.data() + other.size());
    borrowed_ = nullptr;
    borrowed_size_ = 0;
  }
  return *this;
}

Pickle::Pickle(Pickle&& other) noexcept {
  *this = std::move(other);
}

Pickle& Pickle::operator=(Pickle&& other) noexcept {
  if (this == &other)
    return *this;
  header_size_ = other.header_size_;
  if (other.borrowed_) {
    // The borrowed bytes belong to the reader that framed them; whoever
    // takes the message keeps it longer than that.
    buffer_.assign(other.data(), other.data() + other.size());
  } else {
    buffer_ = std::move(other.buffer_);
  }
  borrowed_ = nullptr;
  borrowed_size_ = 0;
  // The source keeps its header size, so it needs that many zero bytes back; an empty buffer would
  // make its payload_size() wrap.
  other.buffer_.assign(other.header_size_, 0);
  other.borrowed_ = nullptr;
  other.borrowed_size_ = 0;
  return *this;
}

Pickle::~Pickle() = default;

uint8_t* Pickle::mutable_header() {
  CHECK(!borrowed_) << "a received message is read-only";
  return buffer_.data();
}

uint8_t* Pickle::Append(size_t size) {
  CHECK(!borrowed_) << "a received message is read-only";
  size_t old_size = buffer_.size();
  CHECK(size <= std::numeric_limits<uint32_t>::max() - AlignUp4(old_size));
  buffer_.resize(old_size + AlignUp4(size));  // new bytes are zero
  // With a 20-byte header, WriteString("abcde") stores 4 here after the length and 12 after the
  // bytes.
  if (header_size_ >= 4)
    StoreUInt32LE(buffer_.data(), static_cast<uint32_t>(buffer_.size() - header_size_));
  // Valid until the next Append(), which may reallocate the buffer.
  return buffer_.data() + old_size;
}

void Pickle::WriteUInt32(uint32_t value) {
  StoreUInt32LE(Append(4), value);
}

void Pickle::WriteUInt64(uint64_t value) {
  uint8_t* out = Append(8);
  StoreUInt32LE(out, static_cast<uint32_t>(value));
  StoreUInt32LE(out + 4, static_cast<uint32_t>(value >> 32));
}

void Pickle::WriteFloat(float value) {
  WriteUInt32(std::bit_cast<uint32_t>(value));
}

void Pickle::WriteString(std::string_view value) {
  // The reader takes the length as signed and rejects a negative one.
  CHECK(value.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  WriteInt(static_cast<int32_t>(value.size()));
  if (!value.empty())
    memcpy(Append(value.size()), value.data(), value.size());
}

void Pickle::WriteString16(std::u16string_view value) {
  // Half the limit keeps the byte count in range too: 1073741823 units make 2147483646 bytes.
  CHECK(value.size() <= static_cast<size_t>(std::numeric_limits<int32_t>::max() / 2));
  WriteInt(static_cast<int32_t>(value.size()));
  if (value.empty())
    return;
  uint8_t* out = Append(value.size() * 2);
  for (char16_t unit : value) {
    *out++ = static_cast<uint8_t>(unit);
    *out++ = static_cast<uint8_t>(unit >> 8);
  }
}

void Pickle::WriteVectorCount(size_t count) {
  CHECK(count <= static_cast<size_t>(std::numeric_limits<int32_t>::max()));
  WriteInt(static_cast<int32_t>(count));
}

}  // namespace IPC
