#include "bz2/bz2_libbz2_block_decoder.h"

#include <bzlib.h>

#include <algorithm>

#include "bz2/bz2_block_finder.h"
#include "bz2/bz2_work_area_cache.h"

namespace {

// No valid block decodes to more than this (900 kB of run-length codes of
// 255 bytes each stays below it); past it the block is treated as damaged.
constexpr uint64_t kMaxBlockOutput = 48u << 20;
// libbzip2's output is taken in pieces of this size.
constexpr size_t kPiece = 64u << 10;

// bzip2's first stage, run-length coding, as its encoder writes it: a run of
// 4 to 259 equal bytes becomes four of them and a count of the rest. It
// turns libbzip2's expanded output back into a block text (at most as long
// as the block's own) piece by piece.
class RunEncoder {
 public:
  explicit RunEncoder(std::vector<uint8_t>* text) : text_(text) {}
  void Add(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (length_ && bytes[i] == byte_ && length_ < kLongest) {
        ++length_;
        continue;
      }
      Flush();
      byte_ = bytes[i];
      length_ = 1;
    }
  }
  void Flush() {
    text_->insert(text_->end(), std::min<size_t>(length_, 4), byte_);
    if (length_ >= 4)
      text_->push_back(static_cast<uint8_t>(length_ - 4));
    length_ = 0;
  }

 private:
  static constexpr size_t kLongest = 4 + 255;
  std::vector<uint8_t>* text_;
  uint8_t byte_ = 0;
  size_t length_ = 0;
};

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
  out->text.clear();
  constexpr int kCrcBits = 32;
  if (bits < Bz2BlockFinder::kMagicBits + kCrcBits || first_bit + bits > size * 8)
    return BZ_UNEXPECTED_EOF;
  out->crc =
      static_cast<uint32_t>(LoadBits(bytes, first_bit + Bz2BlockFinder::kMagicBits, kCrcBits));

  std::vector<uint8_t> stream = {'B', 'Z', 'h', static_cast<uint8_t>(level)};
  stream.reserve(4 + bits / 8 + 16);
  const uint64_t whole_bytes = bits / 8;
  if (first_bit == 0) {
    stream.insert(stream.end(), bytes, bytes + whole_bytes);
  } else {
    for (uint64_t i = 0; i < whole_bytes; ++i) {
      stream.push_back(
          static_cast<uint8_t>((bytes[i] << first_bit) | (bytes[i + 1] >> (8 - first_bit))));
    }
  }
  BitWriter writer(&stream);
  const int rest = static_cast<int>(bits % 8);
  if (rest)
    writer.Put(LoadBits(bytes, first_bit + whole_bytes * 8, rest), rest);
  writer.Put(Bz2BlockFinder::kEndMagic, Bz2BlockFinder::kMagicBits);
  writer.Put(out->crc, kCrcBits);
  writer.Flush();

  bz_stream strm = {};
  UseBz2WorkAreaCache(&strm);
  int rc = BZ2_bzDecompressInit(&strm, /*verbosity=*/0, /*small=*/0);
  if (rc != BZ_OK)
    return rc;
  strm.next_in = reinterpret_cast<char*>(stream.data());
  strm.avail_in = static_cast<unsigned>(stream.size());
  // libbzip2 checks the block CRC itself (and the same again as the stream
  // CRC); the expanded bytes pass through a small piece at a time.
  std::vector<uint8_t> piece(kPiece);
  out->text.reserve(static_cast<size_t>(level - '0') * 100000);
  RunEncoder encoder(&out->text);
  uint64_t produced = 0;
  for (;;) {
    strm.next_out = reinterpret_cast<char*>(piece.data());
    strm.avail_out = static_cast<unsigned>(piece.size());
    rc = BZ2_bzDecompress(&strm);
    const size_t got = piece.size() - strm.avail_out;
    produced += got;
    encoder.Add(piece.data(), got);
    if (rc == BZ_STREAM_END) {
      rc = BZ_OK;
      break;
    }
    if (rc != BZ_OK)
      break;
    if (produced > kMaxBlockOutput) {
      rc = BZ_DATA_ERROR;
      break;
    }
    if (strm.avail_out != 0 && strm.avail_in == 0) {
      rc = BZ_UNEXPECTED_EOF;
      break;
    }
  }
  BZ2_bzDecompressEnd(&strm);
  if (rc == BZ_OK)
    encoder.Flush();
  else
    out->text.clear();
  return rc;
}
