// The block finder and the in-order reassembly of the parallel bzip2 reader,
// against libbzip2 reading the same bytes as one stream. The first input byte
// picks the calling thread (even) or two decoding threads (odd); the rest is
// the stream. Whatever libbzip2 accepts must come out the same; whatever it
// refuses must fail, and what was handed out before must be what libbzip2
// had decoded there.
#include <bzlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/logging.h"
#include "bz2/parallel_bz2_reader.h"

namespace {

// Outputs above this are not compared, to stay within the fuzzer's memory
// limit (scripts/test.sh runs every target with 512 MB), which is left to the
// reader: a block that expands fiftyfold must not make it hold much.
constexpr size_t kMaxOutput = 32u << 20;

// libbzip2 on its own: the decoded bytes and its final code (BZ_STREAM_END
// for a good stream); false when the output grew past kMaxOutput.
bool Reference(const uint8_t* data, size_t size, std::string* out, int* rc) {
  bz_stream strm = {};
  if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK)
    abort();
  strm.next_in = const_cast<char*>(reinterpret_cast<const char*>(data));
  strm.avail_in = static_cast<unsigned>(size);
  char piece[1 << 16];
  for (;;) {
    strm.next_out = piece;
    strm.avail_out = sizeof(piece);
    *rc = BZ2_bzDecompress(&strm);
    out->append(piece, sizeof(piece) - strm.avail_out);
    if (*rc != BZ_OK || out->size() > kMaxOutput)
      break;
    if (strm.avail_out != 0 && strm.avail_in == 0) {
      *rc = BZ_UNEXPECTED_EOF;
      break;
    }
  }
  BZ2_bzDecompressEnd(&strm);
  return out->size() <= kMaxOutput;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  logging::SetMinLogLevel(logging::LOGGING_FATAL);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  const int threads = (data[0] & 1) ? 2 : 0;
  ++data;
  --size;
  std::string expected;
  int expected_rc = BZ_OK;
  if (!Reference(data, size, &expected, &expected_rc))
    return 0;

  const int fd = memfd_create("bz2_block_fuzzer", MFD_CLOEXEC);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size))
    abort();
  // What the reader hands out is compared piece by piece as it comes.
  size_t got = 0;
  int rc = BZ_OK;
  {
    ParallelBz2Reader reader(fd, 0);
    reader.set_threads(threads);
    char piece[4099];
    while (rc == BZ_OK && got <= expected.size()) {
      const size_t n =
          static_cast<size_t>(reader.Read(reinterpret_cast<uint8_t*>(piece), sizeof(piece), &rc));
      if (n > expected.size() - got || expected.compare(got, n, piece, n) != 0)
        abort();
      got += n;
    }
  }
  close(fd);

  if (expected_rc == BZ_STREAM_END) {
    if (rc != BZ_STREAM_END || got != expected.size())
      abort();
  } else if (rc == BZ_STREAM_END) {
    abort();
  }
  return 0;
}
