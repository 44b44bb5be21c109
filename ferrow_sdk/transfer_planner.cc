/*
 * Moves item indices between a FIFO of startable items and a heap of delayed retries ordered by
 * due time. Next takes an index out of both, and it stays out during its attempt until Retry puts
 * it back or gives it up.
 */
#include "ferrow_sdk/transfer_planner.h"

namespace ferrow_sdk {

TransferPlanner::TransferPlanner(size_t item_count,
                                 bool retry_fast,
                                 std::chrono::milliseconds no_progress_budget)
    : budgets_(item_count, net::RetryBudget(retry_fast, no_progress_budget)),
      content_failures_(item_count),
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
  // Retries that came due join behind the items already ready, earliest due first, so a retry does
  // not overtake a waiting file.
  while (!delayed_.empty() && delayed_.top().first <= now) {
    ready_.push_back(delayed_.top().second);
    delayed_.pop();
  }
  if (ready_.empty())
    return std::nullopt;
  size_t index = ready_.front();
  ready_.pop_front();
  budgets_[index].Start(now);
  return index;
}

bool TransferPlanner::Retry(size_t index,
                            Failure failure,
                            bool made_progress,
                            Clock::time_point now) {
  switch (failure) {
    case Failure::kPermanent:
      return false;
    case Failure::kContent:
      // The count is raised before the test, so with a limit of 3 the first two content failures
      // requeue the item and the third ends it.
      if (++content_failures_[index] >= kMaxContentFailures)
        return false;
      ready_.push_back(index);
      return true;
    case Failure::kTransient:
      break;
  }
  std::optional<Clock::time_point> due = budgets_[index].Retry(now, made_progress, jitter_);
  if (!due)
    return false;
  if (*due <= now)
    ready_.push_back(index);
  else
    delayed_.emplace(*due, index);
  return true;
}

TransferPlanner::Clock::time_point TransferPlanner::NextDue() const {
  return delayed_.empty() ? Clock::time_point::max() : delayed_.top().first;
}

}  // namespace ferrow_sdk
