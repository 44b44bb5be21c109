#include "ferrow_sdk/transfer_planner.h"

#include <algorithm>

namespace ferrow_sdk {

TransferPlanner::TransferPlanner(size_t item_count, bool retry_fast)
    : retry_fast_(retry_fast), transient_failures_(item_count), content_failures_(item_count) {}

void TransferPlanner::Queue(size_t index) {
  ready_.push_back(index);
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
  return index;
}

std::chrono::milliseconds TransferPlanner::Backoff(bool retry_fast, int failures) {
  if (retry_fast && failures <= kFastRetries)
    return std::chrono::milliseconds(0);
  int step = retry_fast ? failures - kFastRetries : failures;  // 1, 2, ...
  return std::chrono::milliseconds(1000LL << std::min(step - 1, 5));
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
  if (made_progress)
    transient_failures_[index] = 0;
  int failures = ++transient_failures_[index];
  if (failures >= kMaxTransientFailures)
    return false;
  auto delay = Backoff(retry_fast_, failures);
  if (delay.count() == 0)
    ready_.push_back(index);
  else
    delayed_.emplace(now + delay, index);
  return true;
}

TransferPlanner::Clock::time_point TransferPlanner::NextDue() const {
  return delayed_.empty() ? Clock::time_point::max() : delayed_.top().first;
}

}  // namespace ferrow_sdk
