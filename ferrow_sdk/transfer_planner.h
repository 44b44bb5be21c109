// TransferPlanner: decides which file is fetched next and what happens after
// a failed attempt. Files wait in list order; a failed attempt is retried
// after a delay that grows with each failure in a row ("retry_fast": the
// first few retries go out at once, as a flaky connection usually recovers
// at once), content that does not match its md5 is fetched again a bounded
// number of times, and failures that cannot heal by waiting (HTTP 404, disk
// errors, refused paths, certificate rejections) are final at once.
//
// Job thread only.
#ifndef FERROW_SDK_TRANSFER_PLANNER_H_
#define FERROW_SDK_TRANSFER_PLANNER_H_

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace ferrow_sdk {

class TransferPlanner {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Failure {
    kTransient,  // network trouble, server errors, stalls
    kContent,    // the bytes arrived but are not the listed file
    kPermanent,  // retrying cannot help
  };

  static constexpr int kMaxTransientFailures = 6;
  static constexpr int kMaxContentFailures = 3;
  static constexpr int kFastRetries = 3;

  TransferPlanner(size_t item_count, bool retry_fast);

  // `index` may be started now.
  void Queue(size_t index);
  // The next item to start at `now`, if any.
  std::optional<size_t> Next(Clock::time_point now);

  // An attempt of `index` failed. `made_progress`: bytes of the file arrived
  // (a dropped connection that moved the file on does not count towards
  // giving up, so a long file on a flaky line still finishes). Returns true
  // when the item was queued again, false when it has failed for good.
  bool Retry(size_t index, Failure failure, bool made_progress, Clock::time_point now);

  // When the earliest delayed retry becomes due (max() when none waits).
  Clock::time_point NextDue() const;
  // Something may be started at `now`.
  bool Ready(Clock::time_point now) const {
    return !ready_.empty() || (!delayed_.empty() && delayed_.top().first <= now);
  }
  // Nothing waits to be started.
  bool Empty() const { return ready_.empty() && delayed_.empty(); }

  // The wait before retry number `failures` (1-based).
  static std::chrono::milliseconds Backoff(bool retry_fast, int failures);

 private:
  using Delayed = std::pair<Clock::time_point, size_t>;

  const bool retry_fast_;
  std::deque<size_t> ready_;
  std::priority_queue<Delayed, std::vector<Delayed>, std::greater<Delayed>> delayed_;
  std::vector<int> transient_failures_;
  std::vector<int> content_failures_;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_TRANSFER_PLANNER_H_
