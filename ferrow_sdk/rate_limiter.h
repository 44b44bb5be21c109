// RateLimiter: the one speed limit ("netlimit") shared by every connection
// of the engine. A token bucket with a small burst (a tenth of a second's
// worth), so the rate over any few seconds stays at the limit; received
// bytes are charged after the fact and the transfer thread waits out any
// debt before it reads more, which lets TCP hold the servers back.
//
// Thread-safe: SetLimit from the command thread, Charge/Delay from the
// transfer thread. The clock can be replaced for tests.
#ifndef FERROW_SDK_RATE_LIMITER_H_
#define FERROW_SDK_RATE_LIMITER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ferrow_sdk {

class RateLimiter {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  RateLimiter();
  explicit RateLimiter(Clock clock);

  // Bytes per second; 0 lifts the limit. Takes effect at once.
  void SetLimit(int64_t bytes_per_second);
  int64_t limit() const;

  // Charges `bytes` just received.
  void Charge(int64_t bytes);
  // How long to wait before more bytes may be received (0 when they may).
  std::chrono::microseconds Delay();

 private:
  void RefillLocked(std::chrono::steady_clock::time_point now);

  const Clock clock_;
  mutable std::mutex mutex_;
  int64_t limit_ = 0;
  double tokens_ = 0;
  std::chrono::steady_clock::time_point last_refill_;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_RATE_LIMITER_H_
