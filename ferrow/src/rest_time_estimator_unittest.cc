#include "ferrow/src/rest_time_estimator.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace std::chrono_literals;
using Clock = RestTimeEstimator::Clock;

// Steady transfers as the engine reports them: bytes arrive in blocks,
// reports come at uneven moments (100 to 400 ms apart). Once a tenth of the
// transfer is done, every estimate is within half of the truth either way;
// before the samples show a rate there is none.
TEST(RestTimeEstimatorTest, SteadyTransfersAreEstimatedClosely) {
  const struct {
    int64_t total_bytes;
    double bytes_per_second;
    int64_t already_there;  // resumed: bytes in place before the first report
  } kCases[] = {
      {64ll << 20, 64.0 * 1048576 / 40, 0},   // 64 MiB in 40 s
      {10ll << 20, 100.0 * 1024, 0},          // 10 MiB at 100 KiB/s
      {1ll << 30, 10.0 * 1048576, 0},         // 1 GiB at 10 MiB/s
      {50ll << 30, 100.0 * 1048576, 0},       // 50 GiB at 100 MiB/s
      {4ll << 30, 2.0 * 1048576, 3ll << 30},  // the last GiB at 2 MiB/s
      {200ll << 20, 300.0 * 1048576, 0},      // over in less than a second
  };
  std::minstd_rand random(5);
  std::uniform_int_distribution<int> gap_ms(100, 400);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.total_bytes);
    RestTimeEstimator estimator;
    const Clock::time_point start{};
    const int64_t to_move = c.total_bytes - c.already_there;
    const double duration = static_cast<double>(to_move) / c.bytes_per_second;
    constexpr int64_t kBlock = 16 << 10;
    bool had_estimate = false;
    for (std::chrono::milliseconds t = 0ms;; t += std::chrono::milliseconds(gap_ms(random))) {
      const double elapsed = std::chrono::duration<double>(t).count();
      int64_t moved = static_cast<int64_t>(elapsed * c.bytes_per_second) / kBlock * kBlock;
      moved = std::min(moved, to_move);
      const int64_t done = c.already_there + moved;
      std::optional<double> left = estimator.Update(start + t, done, c.total_bytes);
      if (t == 0ms) {
        EXPECT_FALSE(left.has_value());
      }
      if (done == c.total_bytes) {
        EXPECT_EQ(0.0, left.value_or(-1));
        break;
      }
      // What the bytes still missing need at the steady rate.
      const double truth = static_cast<double>(to_move - moved) / c.bytes_per_second;
      if (moved >= to_move / 10 && t >= RestTimeEstimator::kMinSpan) {
        ASSERT_TRUE(left.has_value()) << elapsed;
        EXPECT_GE(*left, truth * 0.5) << elapsed;
        EXPECT_LE(*left, truth * 1.5) << elapsed;
      }
      had_estimate |= left.has_value();
    }
    // A transfer over within the shortest span has none, and needs none.
    EXPECT_EQ(duration > 2, had_estimate);
  }
}

// The estimate follows the last few seconds, not the whole history; a stall
// gives no estimate, and a download that starts over is estimated afresh.
TEST(RestTimeEstimatorTest, FollowsTheRecentRate) {
  RestTimeEstimator estimator;
  const Clock::time_point t0{};
  constexpr int64_t kTotal = 1000000;
  // 10 s at 10,000 B/s, then 10 s at 1,000 B/s.
  int64_t done = 0;
  for (int s = 0; s <= 10; ++s)
    estimator.Update(t0 + std::chrono::seconds(s), done = s * 10000, kTotal);
  std::optional<double> left;
  for (int s = 11; s <= 20; ++s)
    left = estimator.Update(t0 + std::chrono::seconds(s), done += 1000, kTotal);
  ASSERT_TRUE(left.has_value());
  EXPECT_NEAR((kTotal - done) / 1000.0, *left, 1);

  // Nothing for longer than the window: no rate, no estimate.
  for (int s = 21; s <= 27; ++s)
    left = estimator.Update(t0 + std::chrono::seconds(s), done, kTotal);
  EXPECT_FALSE(left.has_value());

  // A new job from 0: the old samples do not count.
  EXPECT_FALSE(estimator.Update(t0 + 28s, 0, kTotal).has_value());
  left = estimator.Update(t0 + 30s, 4000, kTotal);
  ASSERT_TRUE(left.has_value());
  EXPECT_NEAR((kTotal - 4000) / 2000.0, *left, 1);
}

}  // namespace
