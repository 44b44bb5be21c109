/*
 * Sample runs a cycle of settling, measuring and growing until a probe gains too little or the cap
 * is reached, after which the count is final. Rates come from the difference between running byte
 * totals. A call with no use for more connections restarts the current phase's window.
 */
#include "ferrow_sdk/connection_tuner.h"

#include <algorithm>

namespace ferrow_sdk {

ConnectionTuner::ConnectionTuner(int initial, int cap)
    : cap_(std::max({cap, initial, 1})), connections_(std::max(initial, 1)) {
  if (connections_ >= cap_)
    phase_ = Phase::kDone;
}

void ConnectionTuner::StartSettling(Clock::time_point now) {
  phase_ = Phase::kSettling;
  phase_start_ = now;
}

int ConnectionTuner::Sample(Clock::time_point now, int64_t received_bytes, bool more_would_help) {
  if (phase_ == Phase::kDone)
    return connections_;
  if (!started_ || !more_would_help) {
    // The first look, or a window that says nothing about the line: the
    // phase starts over from here.
    started_ = true;
    phase_start_ = now;
    phase_bytes_ = received_bytes;
    return connections_;
  }
  if (now - phase_start_ < kWindow)
    return connections_;
  if (phase_ == Phase::kSettling) {
    phase_ = Phase::kMeasuring;
    phase_start_ = now;
    phase_bytes_ = received_bytes;
    return connections_;
  }

  const double seconds = std::chrono::duration<double>(now - phase_start_).count();
  const double rate = static_cast<double>(received_bytes - phase_bytes_) / seconds;
  if (measured_connections_ > 0) {
    const double per_connection = measured_rate_ / measured_connections_;
    const int added = connections_ - measured_connections_;
    // With 4 connections at 8 MB/s, each carried 2 MB/s, so growing to 6 must gain more than 2
    // MB/s to continue.
    if (rate - measured_rate_ <= 0.5 * per_connection * added) {
      phase_ = Phase::kDone;
      return connections_;
    }
  }
  measured_rate_ = rate;
  measured_connections_ = connections_;
  if (connections_ >= cap_) {
    phase_ = Phase::kDone;
    return connections_;
  }
  // Grows by half, at least one: 4, 6, 9, 13, then 16 at a cap of 16.
  connections_ = std::min(cap_, connections_ + std::max(1, connections_ / 2));
  StartSettling(now);
  phase_bytes_ = received_bytes;
  return connections_;
}

}  // namespace ferrow_sdk
