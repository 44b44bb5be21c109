#include "bz2/bz2_block_decoder.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>

#include "bz2/bz2_bit_reader.h"
#include "bz2/bz2_block_finder.h"
#include "bz2/bz2_huffman_table.h"
#include "bz2/bz2_inverse_bwt.h"
#include "bz2/bz2_libbz2_block_decoder.h"
#include "bz2/bz2_run_expander.h"
#include "bz2/bz2_work_area_cache.h"

namespace {

constexpr int kCrcBits = 32;
constexpr int kMinGroups = 2;
constexpr int kMaxGroups = 6;
constexpr int kGroupSize = 50;  // symbols coded with one table
// Encoders may round the selector count up; libbzip2 reads the extra
// selectors but uses only this many.
constexpr int kMaxSelectors = 18002;
constexpr int kRunA = 0;
constexpr int kRunB = 1;
// A run of more than 21 RUNA/RUNB digits is longer than any block.
constexpr uint32_t kMaxRunWeight = 1u << 21;

// Moves mtf[index] to the front and returns it. Most positions are small:
// those move within one 8-byte word.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
inline uint8_t MoveToFront(uint8_t* mtf, int index) {
  const uint8_t byte = mtf[index];
  if (index < 8) {
    uint64_t word;
    memcpy(&word, mtf, 8);
    // Little-endian: mtf[0] is the lowest byte; bytes 0..index shift up.
    const uint64_t moved = index == 7 ? ~0ull : (1ull << (8 * (index + 1))) - 1;
    word = (word & ~moved) | ((word << 8) & moved) | byte;
    memcpy(mtf, &word, 8);
  } else {
    memmove(mtf + 1, mtf, static_cast<size_t>(index));
    mtf[0] = byte;
  }
  return byte;
}

// What the block's tables and symbols decode to, besides the transformed
// bytes written to the low 8 bits of `links`.
struct Symbols {
  uint32_t size = 0;
  uint32_t counts[256] = {};
};

// Decodes the block after its CRC and randomised bit up to its end-of-block
// symbol. Returns BZ_OK or BZ_DATA_ERROR.
int DecodeSymbols(Bz2BitReader* in,
                  uint64_t end_bit,
                  uint32_t max_size,
                  uint32_t* links,
                  uint32_t* orig_ptr,
                  Symbols* out) {
  *orig_ptr = in->ReadSafe(24);
  if (*orig_ptr > max_size + 10)
    return BZ_DATA_ERROR;

  // Which byte values occur: 16 ranges of 16, then each used range's map.
  uint8_t mtf[256];
  int used = 0;
  const uint32_t ranges = in->ReadSafe(16);
  for (int r = 0; r < 16; ++r) {
    if (!(ranges & (0x8000u >> r)))
      continue;
    const uint32_t map = in->ReadSafe(16);
    for (int i = 0; i < 16; ++i) {
      if (map & (0x8000u >> i))
        mtf[used++] = static_cast<uint8_t>(r * 16 + i);
    }
  }
  if (used == 0)
    return BZ_DATA_ERROR;
  const int symbols = used + 2;  // RUNA, RUNB, used - 1 MTF positions, EOB
  const int eob = used + 1;

  const int groups = static_cast<int>(in->ReadSafe(3));
  if (groups < kMinGroups || groups > kMaxGroups)
    return BZ_DATA_ERROR;
  int selectors = static_cast<int>(in->ReadSafe(15));
  if (selectors < 1)
    return BZ_DATA_ERROR;
  // Selectors are MTF-coded in unary.
  uint8_t selector[kMaxSelectors];
  uint8_t order[kMaxGroups] = {0, 1, 2, 3, 4, 5};
  for (int i = 0; i < selectors; ++i) {
    in->Refill();
    int j = 0;
    while (in->Read(1)) {
      if (++j >= groups)
        return BZ_DATA_ERROR;
    }
    if (i >= kMaxSelectors)
      continue;
    const uint8_t group = order[j];
    memmove(order + 1, order, static_cast<size_t>(j));
    order[0] = group;
    selector[i] = group;
  }
  if (selectors > kMaxSelectors)
    selectors = kMaxSelectors;

  // Code lengths, each a step up or down from the one before.
  Bz2HuffmanTable tables[kMaxGroups];
  for (int t = 0; t < groups; ++t) {
    uint8_t lengths[Bz2HuffmanTable::kMaxSymbols];
    int length = static_cast<int>(in->ReadSafe(5));
    for (int s = 0; s < symbols; ++s) {
      for (;;) {
        if (length < 1 || length > Bz2HuffmanTable::kMaxCodeLength)
          return BZ_DATA_ERROR;
        in->Refill();
        if (!in->Read(1))
          break;
        length += in->Read(1) ? -1 : 1;
      }
      lengths[s] = static_cast<uint8_t>(length);
    }
    tables[t].Build(lengths, symbols);
  }

  uint32_t* tt = links;
  uint32_t size = 0;
  uint32_t run = 0;
  uint32_t run_weight = 1;
  for (int group = 0;; ++group) {
    if (group >= selectors || in->Position() > end_bit)
      return BZ_DATA_ERROR;
    const Bz2HuffmanTable& table = tables[selector[group]];
    for (int n = 0; n < kGroupSize; ++n) {
      in->Refill();
      const int sym = table.Decode(in);
      if (sym < 0)
        return BZ_DATA_ERROR;
      if (sym <= kRunB) {
        // Run lengths are written in bijective base 2, least significant
        // digit first.
        if (run_weight >= kMaxRunWeight)
          return BZ_DATA_ERROR;
        run += (sym == kRunA ? 1 : 2) * run_weight;
        run_weight <<= 1;
        continue;
      }
      if (run) {
        if (run > max_size - size)
          return BZ_DATA_ERROR;
        const uint8_t byte = mtf[0];
        out->counts[byte] += run;
        std::fill(tt + size, tt + size + run, byte);
        size += run;
        run = 0;
        run_weight = 1;
      }
      if (sym == eob) {
        out->size = size;
        return *orig_ptr < size ? BZ_OK : BZ_DATA_ERROR;
      }
      if (size >= max_size)
        return BZ_DATA_ERROR;
      const uint8_t byte = MoveToFront(mtf, sym - 1);
      ++out->counts[byte];
      tt[size++] = byte;
    }
  }
}

}  // namespace

int DecodeBz2Block(const uint8_t* bytes,
                   size_t size,
                   int first_bit,
                   uint64_t bits,
                   char level,
                   Bz2Block* out) {
  out->text.clear();
  if (bits < Bz2BlockFinder::kMagicBits + kCrcBits || first_bit + bits > size * 8)
    return BZ_UNEXPECTED_EOF;
  if (level < '1' || level > '9')
    return BZ_DATA_ERROR;
  const uint64_t end_bit = first_bit + bits;
  Bz2BitReader in(bytes, size, first_bit);
  const uint64_t magic = static_cast<uint64_t>(in.ReadSafe(24)) << 24 | in.ReadSafe(24);
  if (magic != Bz2BlockFinder::kBlockMagic)
    return BZ_DATA_ERROR;
  out->crc = in.ReadSafe(kCrcBits);
  if (in.ReadSafe(1))  // randomised: a legacy form left to libbzip2
    return DecodeBz2BlockWithLibbz2(bytes, size, first_bit, bits, level, out);

  const uint32_t max_size = static_cast<uint32_t>(level - '0') * 100000;
  // Links and links back; the text goes to the result.
  HugePageBuffer own_area;
  HugePageBuffer* area = KeptBz2DecoderArea();
  if (!area)
    area = &own_area;
  auto* links = static_cast<uint32_t*>(area->Get(2 * sizeof(uint32_t) * max_size));
  if (!links)
    return BZ_MEM_ERROR;
  uint32_t orig_ptr = 0;
  Symbols symbols;
  int rc = DecodeSymbols(&in, end_bit, max_size, links, &orig_ptr, &symbols);
  // Damage that made the decoder read past the block's end is reported as
  // the bits running out.
  if (in.Position() > end_bit)
    return BZ_UNEXPECTED_EOF;
  if (rc != BZ_OK || in.Position() != end_bit)
    return BZ_DATA_ERROR;

  uint32_t* back_links = links + max_size;
  LinkBwtBlock(links, back_links, symbols.size, symbols.counts);
  out->text.resize(symbols.size);
  UnBwt(links, back_links, symbols.size, orig_ptr, out->text.data());
  uint32_t crc = 0;
  uint64_t expanded = 0;
  if (!CheckBz2Runs(out->text.data(), out->text.size(), &crc, &expanded) || crc != out->crc) {
    out->text.clear();
    return BZ_DATA_ERROR;
  }
  return BZ_OK;
}
