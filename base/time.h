// Time types used by loops and timers: a monotonic clock for deadlines, and
// millisecond deltas for delays (any std::chrono duration converts).
#ifndef BASE_TIME_H_
#define BASE_TIME_H_

#include <chrono>

namespace base {

using TimeDelta = std::chrono::milliseconds;
using TimeTicks = std::chrono::steady_clock::time_point;

inline TimeTicks NowTicks() {
  return std::chrono::steady_clock::now();
}

}  // namespace base

#endif  // BASE_TIME_H_
