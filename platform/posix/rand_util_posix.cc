#include "platform/rand_util.h"

#include <errno.h>
#include <sys/random.h>

#include <cstdint>
#include <limits>

#include "base/logging.h"

namespace platform {

void RandBytes(void* output, size_t size) {
  auto* out = static_cast<uint8_t*>(output);
  while (size > 0) {
    // getrandom() waits for the entropy pool only once, early in boot, and
    // returns at most 33554431 bytes per call.
    ssize_t got = getrandom(out, size, 0);
    if (got < 0) {
      CHECK(errno == EINTR) << "getrandom failed, errno=" << errno;
      continue;
    }
    out += got;
    size -= static_cast<size_t>(got);
  }
}

uint64_t RandUint64() {
  uint64_t value;
  RandBytes(&value, sizeof(value));
  return value;
}

uint64_t RandGenerator(uint64_t range) {
  CHECK(range > 0);
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  // 2^64 mod range: the size of the incomplete band at the top.
  uint64_t incomplete = (kMax % range + 1) % range;
  uint64_t last_acceptable = kMax - incomplete;
  uint64_t value;
  do {
    value = RandUint64();
  } while (value > last_acceptable);
  return value % range;
}

}  // namespace platform
