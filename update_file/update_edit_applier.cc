/*
 * Parses the records as a two-state machine: while left_ is 0 header bytes are collected,
 * otherwise data bytes are due. Data is queued as pointers into the piece, and Flush writes the
 * queue at a gap or at the piece's end. The parse state carries over between Feed calls.
 */
#include "update_file/update_edit_applier.h"

#include <algorithm>
#include <cstring>

bool UpdateEditApplier::Feed(const uint8_t* piece, size_t size) {
  while (size > 0) {
    if (left_ == 0) {
      // A header, maybe the rest of one begun in the previous piece.
      const size_t take = std::min(kUpdateEditHeaderSize - header_have_, size);
      memcpy(header_ + header_have_, piece, take);
      header_have_ += take;
      piece += take;
      size -= take;
      if (header_have_ < kUpdateEditHeaderSize)
        break;
      header_have_ = 0;
      const uint32_t skip = LoadLE32(header_);
      left_ = LoadLE32(header_ + 4);
      // The skip counts from the end of the previous record's data: skip 10 with 4 bytes, then
      // skip 6, writes at 10 and at 20.
      position_ += skip;
      ++records_;
      covered_ += static_cast<uint64_t>(skip) + left_;
      continue;
    }
    const size_t take = std::min<size_t>(left_, size);
    if (!Write(position_, piece, take))
      return false;
    position_ += take;
    left_ -= static_cast<uint32_t>(take);
    piece += take;
    size -= take;
  }
  return Flush();
}

bool UpdateEditApplier::Write(uint64_t offset, const uint8_t* bytes, size_t size) {
  if (!spans_.empty() && offset != end_ && !Flush())
    return false;
  if (spans_.empty())
    start_ = end_ = offset;
  spans_.push_back({bytes, size});
  end_ += size;
  return true;
}

bool UpdateEditApplier::Flush() {
  if (spans_.empty())
    return true;
  if (!file_->WriteSpansAt(static_cast<int64_t>(start_), spans_))
    return false;
  spans_.clear();
  return true;
}
