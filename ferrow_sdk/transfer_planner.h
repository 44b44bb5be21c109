// TransferPlanner: decides which file is fetched next and what happens after
// a failed attempt. Files wait in list order. Network trouble is retried for
// as long as the file keeps moving, each file under its own
// net::RetryBudget (growing, jittered waits; the file fails only when
// nothing of it has arrived for the no-progress budget). Content that does not
// match its md5 is fetched again a bounded number of times, and failures that
// cannot heal by waiting (HTTP 404, disk errors, refused paths, certificate
// rejections) are final at once.
//
// Job thread only.
#ifndef FERROW_SDK_TRANSFER_PLANNER_H_
#define FERROW_SDK_TRANSFER_PLANNER_H_

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "net/retry_budget.h"

namespace ferrow_sdk {

class TransferPlanner {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Failure {
    kTransient,  // network trouble, server errors, stalls
    kContent,    // the bytes arrived but are not the listed file
    kPermanent,  // retrying cannot help
  };

  static constexpr int kMaxContentFailures = 3;

  // `no_progress_budget`: how long a file may go without receiving a byte
  // more than it ever had before it fails.
  TransferPlanner(
      size_t item_count,
      bool retry_fast,
      std::chrono::milliseconds no_progress_budget = net::RetryBudget::kDefaultNoProgressBudget);

  // `index` may be started now.
  void Queue(size_t index);
  // The next item to start at `now`, if any. Its no-progress budget starts
  // with its first attempt.
  std::optional<size_t> Next(Clock::time_point now);

  // An attempt of `index` failed at `now`. `made_progress`: the file got
  // further than ever before, which resets its budget and its backoff.
  // Returns true when the item was queued again, false when it has failed
  // for good.
  bool Retry(size_t index, Failure failure, bool made_progress, Clock::time_point now);

  // When the earliest delayed retry becomes due (max() when none waits).
  Clock::time_point NextDue() const;
  // Something may be started at `now`.
  bool Ready(Clock::time_point now) const {
    return !ready_.empty() || (!delayed_.empty() && delayed_.top().first <= now);
  }
  // Nothing waits to be started.
  bool Empty() const { return ready_.empty() && delayed_.empty(); }
  // Makes every delayed retry due at once (the job is ending them).
  void ReleaseDelayed();
  // How many wait to be started, now or after a delay.
  size_t Waiting() const { return ready_.size() + delayed_.size(); }

 private:
  using Delayed = std::pair<Clock::time_point, size_t>;

  std::deque<size_t> ready_;
  std::priority_queue<Delayed, std::vector<Delayed>, std::greater<Delayed>> delayed_;
  std::vector<net::RetryBudget> budgets_;
  std::vector<int> content_failures_;
  std::minstd_rand jitter_;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_TRANSFER_PLANNER_H_
