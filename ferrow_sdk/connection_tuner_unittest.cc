#include "ferrow_sdk/connection_tuner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace ferrow_sdk {
namespace {

using Clock = ConnectionTuner::Clock;

// A tuner on a line model: `rate_of(connections)` is the job's receive rate
// in bytes per second with that many connections open. Run() samples every
// 100 ms for `seconds` and returns the count the tuner has settled on.
class LineModel {
 public:
  explicit LineModel(int initial) : tuner_(initial, ConnectionTuner::kMaxConnections) {}

  int Run(const std::function<double(int)>& rate_of, int seconds, bool more_would_help = true) {
    int connections = tuner_.connections();
    for (int tick = 0; tick < seconds * 10; ++tick) {
      now_ += std::chrono::milliseconds(100);
      received_ += rate_of(connections) / 10;
      connections = tuner_.Sample(now_, static_cast<int64_t>(received_), more_would_help);
    }
    return connections;
  }

 private:
  ConnectionTuner tuner_;
  Clock::time_point now_{};
  double received_ = 0;
};

TEST(ConnectionTunerTest, GrowsWhileEachConnectionIsTheBoundAndStopsAtTheLineOrTheCap) {
  struct Case {
    const char* line;
    int initial;
    std::function<double(int)> rate_of;
    int expected;
  } cases[] = {
      // Loss-bound connections of 170 kB/s on a 6.25 MB/s line: up to the cap.
      {"far, lossy", 4, [](int n) { return std::min(170e3 * n, 6.25e6); }, 16},
      // A fast line that 4 connections nearly fill: one probe, then it stops.
      {"home", 4, [](int n) { return std::min(5.4e6 * n, 22.5e6); }, 6},
      // Loss-bound until the line is full at about 10 connections: the step
      // that brings little ends the growth.
      {"line full at 10", 4, [](int n) { return std::min(1e6 * n, 10e6); }, 13},
      // Already at the cap: nothing to do.
      {"at the cap", 16, [](int n) { return 1e5 * n; }, 16},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LineModel(c.initial).Run(c.rate_of, 120), c.expected) << c.line;
}

TEST(ConnectionTunerTest, WindowsWithoutWorkForMoreConnectionsAreNotMeasured) {
  LineModel line(4);
  auto loss_bound = [](int n) { return 170e3 * n; };
  // The transfers never outnumber the connections: no probe ever starts.
  EXPECT_EQ(line.Run(loss_bound, 60, /*more_would_help=*/false), 4);
  // Once they do, the tuner measures as before.
  EXPECT_EQ(line.Run(loss_bound, 120), 16);
}

TEST(ConnectionTunerTest, AStalledLineEndsTheGrowth) {
  EXPECT_EQ(LineModel(4).Run([](int) { return 0.0; }, 60), 6);
}

}  // namespace
}  // namespace ferrow_sdk
