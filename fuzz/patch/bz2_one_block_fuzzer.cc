// The own bzip2 block decoder against libbzip2 decoding the same block as a
// one-block stream. Byte 0 picks the block size digit, byte 1 the bit the
// block starts at (low 3 bits) and how many bits of the last byte are not
// the block's (next 3 bits); the block magic follows, then the rest of the
// input as the block's bits. Both must accept or refuse alike, and what
// they accept must be the same bytes with the same CRC.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/logging.h"
#include "bz2/bz2_block_decoder.h"
#include "bz2/bz2_block_finder.h"
#include "bz2/bz2_libbz2_block_decoder.h"
#include "bz2/bz2_run_expander.h"
#include "bz2/bz2_work_area_cache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  logging::SetMinLogLevel(logging::LOGGING_FATAL);
  // Work areas are kept between inputs, as on the reader's threads.
  EnableBz2WorkAreaCacheOnThisThread();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const char level = static_cast<char>('1' + data[0] % 9);
  const int first_bit = data[1] & 7;
  const int unused_tail = (data[1] >> 3) & 7;
  data += 2;
  size -= 2;

  // first_bit zero bits, the magic, then the input.
  std::vector<uint8_t> bytes(size + 8, 0);
  uint64_t magic = Bz2BlockFinder::kBlockMagic << (16 - first_bit);
  for (int i = 0; i < 8 && magic; ++i, magic <<= 8)
    bytes[static_cast<size_t>(i)] |= static_cast<uint8_t>(magic >> 56);
  for (size_t i = 0; i < size; ++i) {
    bytes[6 + i] |= static_cast<uint8_t>(data[i] >> first_bit);
    bytes[7 + i] |= static_cast<uint8_t>(data[i] << (8 - first_bit));
  }
  const uint64_t bits = Bz2BlockFinder::kMagicBits + size * 8 -
                        static_cast<uint64_t>(std::min<size_t>(unused_tail, size * 8));
  bytes.resize((first_bit + bits + 7) / 8);

  Bz2Block own, reference;
  const int rc = DecodeBz2Block(bytes.data(), bytes.size(), first_bit, bits, level, &own);
  const int reference_rc =
      DecodeBz2BlockWithLibbz2(bytes.data(), bytes.size(), first_bit, bits, level, &reference);
  if ((rc == 0) != (reference_rc == 0) || (rc == 0 && own.crc != reference.crc))
    abort();
  // The texts may split runs differently; they must expand to the same
  // bytes, compared piece by piece (a block may stand for 46 MB).
  Bz2RunExpander own_bytes(own.text.data(), own.text.size());
  Bz2RunExpander reference_bytes(reference.text.data(), reference.text.size());
  uint8_t a[4096], b[4096];
  for (;;) {
    const size_t n = own_bytes.Expand(a, sizeof(a));
    if (n != reference_bytes.Expand(b, sizeof(b)) || memcmp(a, b, n) != 0)
      abort();
    if (n == 0)
      break;
  }
  if (!own_bytes.done() || !reference_bytes.done())
    abort();
  return 0;
}
