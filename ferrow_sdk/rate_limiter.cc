/*
 * Keeps a token bucket whose balance may fall below zero. Charge() subtracts received bytes and
 * Delay() turns a debt into a waiting time; both first credit the time passed since last_refill_.
 * One mutex guards limit, balance and time stamp together, and a limit of 0 skips the accounting.
 */
#include "ferrow_sdk/rate_limiter.h"

#include <algorithm>

namespace ferrow_sdk {

namespace {

constexpr double kBurstSeconds = 0.1;
constexpr double kMinBurstBytes = 16 * 1024;

// At 50,000 bytes per second a tenth is 5,000, so the 16 KiB floor applies; above 163,840 the
// tenth is larger.
double Burst(int64_t limit) {
  return std::max(static_cast<double>(limit) * kBurstSeconds, kMinBurstBytes);
}

}  // namespace

RateLimiter::RateLimiter() : RateLimiter([] { return std::chrono::steady_clock::now(); }) {}

RateLimiter::RateLimiter(Clock clock) : clock_(std::move(clock)), last_refill_(clock_()) {}

void RateLimiter::SetLimit(int64_t bytes_per_second) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto now = clock_();
  // Time up to now is credited at the old rate before the limit changes.
  RefillLocked(now);
  if (bytes_per_second < 0)
    bytes_per_second = 0;
  if (limit_ == 0 && bytes_per_second > 0)
    tokens_ = 0;  // no burst of saved-up allowance when a limit starts
  limit_ = bytes_per_second;
  // Caps only the upper side: a debt outlives a change from one limit to another.
  if (limit_ > 0)
    tokens_ = std::min(tokens_, Burst(limit_));
  else
    tokens_ = 0;
  last_refill_ = now;
}

int64_t RateLimiter::limit() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return limit_;
}

void RateLimiter::RefillLocked(std::chrono::steady_clock::time_point now) {
  if (limit_ > 0 && now > last_refill_) {
    double seconds = std::chrono::duration<double>(now - last_refill_).count();
    tokens_ = std::min(tokens_ + seconds * static_cast<double>(limit_), Burst(limit_));
  }
  last_refill_ = now;
}

void RateLimiter::Charge(int64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (limit_ == 0)
    return;
  RefillLocked(clock_());
  tokens_ -= static_cast<double>(bytes);
}

std::chrono::microseconds RateLimiter::Delay() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (limit_ == 0)
    return std::chrono::microseconds(0);
  RefillLocked(clock_());
  if (tokens_ >= 0)
    return std::chrono::microseconds(0);
  double seconds = -tokens_ / static_cast<double>(limit_);
  // A debt of 50,000 bytes at 100,000 per second gives 500,001 microseconds; the extra one makes
  // up for the truncation.
  return std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6) + 1);
}

}  // namespace ferrow_sdk
