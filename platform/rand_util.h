// Random numbers from the system's cryptographic source, for values another
// process must not be able to guess (channel ids and their secrets).
//
//   uint64_t draw = platform::RandGenerator(uint64_t{1} << 31);  // 0 .. 2^31-1
//
// Any thread. A system that cannot supply random bytes ends the process:
// falling back to a guessable source would quietly weaken every secret.
#ifndef PLATFORM_RAND_UTIL_H_
#define PLATFORM_RAND_UTIL_H_

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills `output` with `size` bytes from the system's cryptographic source.
void RandBytes(void* output, size_t size);

uint64_t RandUint64();

// A uniform draw from [0, range), range > 0. Draws from the incomplete top
// band of the 64-bit space are rejected and drawn again, so no value is more
// likely than another.
uint64_t RandGenerator(uint64_t range);

}  // namespace platform

#endif  // PLATFORM_RAND_UTIL_H_
