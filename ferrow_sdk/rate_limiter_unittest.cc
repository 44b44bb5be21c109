#include "ferrow_sdk/rate_limiter.h"

#include <gtest/gtest.h>

namespace ferrow_sdk {
namespace {

using namespace std::chrono_literals;

// A receiver that takes chunks whenever the limiter lets it, on a simulated
// clock, and counts what arrived in each window.
class SimulatedReceiver {
 public:
  SimulatedReceiver() : limiter_([this] { return now_; }) {}

  RateLimiter& limiter() { return limiter_; }
  // Receives for `duration`; returns the bytes taken.
  int64_t Run(std::chrono::microseconds duration, int64_t chunk) {
    auto end = now_ + duration;
    int64_t bytes = 0;
    while (now_ < end) {
      auto delay = limiter_.Delay();
      if (delay.count() > 0) {
        now_ += delay;
        continue;
      }
      limiter_.Charge(chunk);
      bytes += chunk;
      now_ += 20us;  // the time a chunk takes to arrive unlimited
    }
    return bytes;
  }

 private:
  std::chrono::steady_clock::time_point now_{};
  RateLimiter limiter_;
};

TEST(RateLimiterTest, HoldsTheRateOverEveryFiveSecondWindow) {
  struct Case {
    int64_t limit;
    int64_t chunk;
  };
  const Case kCases[] = {{1 << 20, 16384}, {3 << 20, 262144}, {50 << 20, 16384}, {100000, 16384}};
  for (const Case& c : kCases) {
    SimulatedReceiver receiver;
    receiver.limiter().SetLimit(c.limit);
    for (int window = 0; window < 4; ++window) {
      int64_t bytes = receiver.Run(5s, c.chunk);
      double rate = static_cast<double>(bytes) / 5.0;
      EXPECT_NEAR(rate, static_cast<double>(c.limit), 0.1 * static_cast<double>(c.limit))
          << "limit " << c.limit << " window " << window;
    }
  }
}

TEST(RateLimiterTest, ChangesApplyAtOnceAndZeroLiftsTheLimit) {
  SimulatedReceiver receiver;
  receiver.limiter().SetLimit(4 << 20);
  receiver.Run(2s, 16384);
  receiver.limiter().SetLimit(1 << 20);
  int64_t bytes = receiver.Run(5s, 16384);
  EXPECT_NEAR(static_cast<double>(bytes) / 5.0, double(1 << 20), 0.1 * double(1 << 20));
  receiver.limiter().SetLimit(0);
  EXPECT_EQ(receiver.limiter().Delay().count(), 0);
  receiver.limiter().Charge(1 << 30);
  EXPECT_EQ(receiver.limiter().Delay().count(), 0);
}

}  // namespace
}  // namespace ferrow_sdk
