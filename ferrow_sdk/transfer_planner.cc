#include "ferrow_sdk/transfer_planner.h"

#include <algorithm>

namespace ferrow_sdk {

TransferPlanner::TransferPlanner(size_t item_count,
                                 bool retry_fast,
                                 std::chrono::milliseconds no_progress_budget)
    : retry_fast_(retry_fast),
      budget_(no_progress_budget),
      transient_failures_(item_count),
      content_failures_(item_count),
      moved_(item_count),
      jitter_(std::random_device()()) {}

void TransferPlanner::Queue(size_t index) {
  ready_.push_back(index);
}

void TransferPlanner::ReleaseDelayed() {
  while (!delayed_.empty()) {
    ready_.push_back(delayed_.top().second);
    delayed_.pop();
  }
}

std::optional<size_t> TransferPlanner::Next(Clock::time_point now) {
  while (!delayed_.empty() && delayed_.top().first <= now) {
    ready_.push_back(delayed_.top().second);
    delayed_.pop();
  }
  if (ready_.empty())
    return std::nullopt;
  size_t index = ready_.front();
  ready_.pop_front();
  if (!moved_[index])
    moved_[index] = now;
  return index;
}

std::chrono::milliseconds TransferPlanner::Backoff(bool retry_fast, int failures) {
  if (retry_fast && failures <= kFastRetries)
    return std::chrono::milliseconds(0);
  int step = retry_fast ? failures - kFastRetries : failures;  // 1, 2, ...
  return std::min(std::chrono::milliseconds(1000LL << std::min(step - 1, 15)), kMaxBackoff);
}

bool TransferPlanner::Retry(size_t index,
                            Failure failure,
                            bool made_progress,
                            Clock::time_point now) {
  switch (failure) {
    case Failure::kPermanent:
      return false;
    case Failure::kContent:
      if (++content_failures_[index] >= kMaxContentFailures)
        return false;
      ready_.push_back(index);
      return true;
    case Failure::kTransient:
      break;
  }
  if (made_progress || !moved_[index]) {
    transient_failures_[index] = 0;
    moved_[index] = now;
  }
  const Clock::time_point deadline = *moved_[index] + budget_;
  if (now >= deadline)
    return false;
  auto delay = Backoff(retry_fast_, ++transient_failures_[index]);
  if (delay.count() == 0) {
    ready_.push_back(index);
    return true;
  }
  std::uniform_int_distribution<long long> spread(delay.count() / 2, delay.count());
  // The last attempt goes out when the budget runs out, not after it.
  delayed_.emplace(std::min(now + std::chrono::milliseconds(spread(jitter_)), deadline), index);
  return true;
}

TransferPlanner::Clock::time_point TransferPlanner::NextDue() const {
  return delayed_.empty() ? Clock::time_point::max() : delayed_.top().first;
}

}  // namespace ferrow_sdk
