#include "ferrow/src/rest_time_estimator.h"

std::optional<double> RestTimeEstimator::Update(Clock::time_point now,
                                                int64_t bytes_done,
                                                int64_t total_bytes) {
  if (total_bytes != total_bytes_ || (!samples_.empty() && bytes_done < samples_.back().second)) {
    samples_.clear();
    total_bytes_ = total_bytes;
  }
  samples_.emplace_back(now, bytes_done);
  // Keep one sample at or beyond the window's start, so the rate spans the
  // whole window once there is one.
  while (samples_.size() > 2 && samples_[1].first <= now - kWindow)
    samples_.pop_front();
  if (bytes_done >= total_bytes)
    return 0.0;
  const std::chrono::duration<double> span = now - samples_.front().first;
  const int64_t moved = bytes_done - samples_.front().second;
  if (span < kMinSpan || moved <= 0)
    return std::nullopt;
  const double rate = static_cast<double>(moved) / span.count();
  return static_cast<double>(total_bytes - bytes_done) / rate;
}
