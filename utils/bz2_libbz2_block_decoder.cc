/*
 * Lays out a complete bzip2 stream in memory: four header bytes, the block shifted to a byte
 * boundary, the end marker and the CRC read from the block itself. libbzip2 then decodes it into a
 * buffer that doubles when full, up to kMaxBlockOutput. On any result but BZ_OK the data comes
 * back empty, though crc may already be set.
 */
#include "utils/bz2_libbz2_block_decoder.h"

#include <bzlib.h>

#include <algorithm>

#include "utils/bz2_block_finder.h"
#include "utils/bz2_work_area_cache.h"

namespace {

// No valid block decodes to more than this (900 kB of run-length codes of
// 255 bytes each stays below it); past it the block is treated as damaged.
constexpr size_t kMaxBlockOutput = 48u << 20;

// Appends bits to a byte vector, most significant first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}
  void Put(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1));
      if (++used_ == 8) {
        out_->push_back(acc_);
        acc_ = 0;
        used_ = 0;
      }
    }
  }
  // Pads the last byte with zero bits.
  void Flush() {
    if (used_)
      out_->push_back(static_cast<uint8_t>(acc_ << (8 - used_)));
    acc_ = 0;
    used_ = 0;
  }

 private:
  std::vector<uint8_t>* out_;
  uint8_t acc_ = 0;
  int used_ = 0;
};

}  // namespace

int DecodeBz2BlockWithLibbz2(const uint8_t* bytes,
                             size_t size,
                             int first_bit,
                             uint64_t bits,
                             char level,
                             Bz2Block* out) {
  out->data.clear();
  constexpr int kCrcBits = 32;
  // LoadBits leaves bounds to its caller, so the range is checked before the CRC is read. With
  // first_bit 3 and bits 100, size must be at least 13.
  if (bits < Bz2BlockFinder::kMagicBits + kCrcBits || first_bit + bits > size * 8)
    return BZ_UNEXPECTED_EOF;
  out->crc =
      static_cast<uint32_t>(LoadBits(bytes, first_bit + Bz2BlockFinder::kMagicBits, kCrcBits));

  std::vector<uint8_t> stream = {'B', 'Z', 'h', static_cast<uint8_t>(level)};
  stream.reserve(4 + bits / 8 + 16);
  const uint64_t whole_bytes = bits / 8;
  // Aligned input has its own path because the shifting loop reads bytes[whole_bytes], which could
  // then lie past the buffer. With a nonzero first_bit the check above keeps that byte inside.
  if (first_bit == 0) {
    stream.insert(stream.end(), bytes, bytes + whole_bytes);
  } else {
    // With first_bit 3, the bytes 0x1F 0xE0 join as 0xF8 | 0x07 = 0xFF.
    for (uint64_t i = 0; i < whole_bytes; ++i) {
      stream.push_back(
          static_cast<uint8_t>((bytes[i] << first_bit) | (bytes[i + 1] >> (8 - first_bit))));
    }
  }
  BitWriter writer(&stream);
  const int rest = static_cast<int>(bits % 8);
  // For 83 bits, ten bytes are copied above and three bits go here; the end marker follows
  // directly, in the middle of a byte.
  if (rest)
    writer.Put(LoadBits(bytes, first_bit + whole_bytes * 8, rest), rest);
  writer.Put(Bz2BlockFinder::kEndMagic, Bz2BlockFinder::kMagicBits);
  // bzip2 folds block CRCs into a stream CRC that starts at zero, so for a single block the two
  // are equal.
  writer.Put(out->crc, kCrcBits);
  writer.Flush();

  bz_stream strm = {};
  UseBz2WorkAreaCache(&strm);
  int rc = BZ2_bzDecompressInit(&strm, /*verbosity=*/0, /*small=*/0);
  if (rc != BZ_OK)
    return rc;
  strm.next_in = reinterpret_cast<char*>(stream.data());
  strm.avail_in = static_cast<unsigned>(stream.size());
  size_t produced = 0;
  out->data.resize(static_cast<size_t>(level - '0') * 100000 + 4096);
  for (;;) {
    // Derived anew on each turn, since the resize below may move the buffer.
    strm.next_out = reinterpret_cast<char*>(out->data.data() + produced);
    strm.avail_out = static_cast<unsigned>(out->data.size() - produced);
    rc = BZ2_bzDecompress(&strm);
    produced = out->data.size() - strm.avail_out;
    if (rc == BZ_STREAM_END) {
      rc = BZ_OK;
      break;
    }
    if (rc != BZ_OK)
      break;
    // Tested before avail_in: the decoder may have taken all its input and still hold output that
    // needs a larger buffer. Only with room left does exhausted input mean that bits are lacking.
    if (strm.avail_out == 0) {
      if (out->data.size() >= kMaxBlockOutput) {
        rc = BZ_DATA_ERROR;
        break;
      }
      out->data.resize(std::min(out->data.size() * 2, kMaxBlockOutput));
    } else if (strm.avail_in == 0) {
      rc = BZ_UNEXPECTED_EOF;
      break;
    }
  }
  BZ2_bzDecompressEnd(&strm);
  out->data.resize(rc == BZ_OK ? produced : 0);
  return rc;
}
