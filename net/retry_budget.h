// RetryBudget: how the download road retries network trouble, one item at
// a time (a file of the engine, a server list of the worker). A failed
// attempt waits a growing, jittered time (1, 2, 4... s, capped at
// kMaxBackoff; with `retry_fast` the first kFastRetries retries go out at
// once, as a flaky connection usually recovers at once), and the item fails
// only when nothing has moved for the no-progress budget: players' networks
// drop for minutes, not seconds. Progress gives the item its whole budget
// back. Failures that cannot heal by waiting (IsTransientHttpStatus,
// IsTransientCurlError) are the caller's to end at once.
//
//   net::RetryBudget budget(false, net::RetryBudget::BudgetFromEnvironment());
//   budget.Start(now);
//   ... an attempt fails at `now`:
//   if (std::optional<Clock::time_point> due = budget.Retry(now, moved, rng)) wait until *due
//   else give up
//
// Not thread-safe: used on its owner's thread.
#ifndef NET_RETRY_BUDGET_H_
#define NET_RETRY_BUDGET_H_

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <random>

namespace net {

class RetryBudget {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr int kFastRetries = 3;
  static constexpr std::chrono::milliseconds kMaxBackoff{30000};
  static constexpr std::chrono::milliseconds kDefaultNoProgressBudget{5 * 60 * 1000};
  // Environment variable that shortens the no-progress budget
  // (milliseconds), for tests that cannot wait 5 minutes.
  static constexpr char kBudgetVariable[] = "QV_FERROW_RETRY_BUDGET_MS";

  // The budget kBudgetVariable gives, else kDefaultNoProgressBudget.
  static std::chrono::milliseconds BudgetFromEnvironment();
  // A positive number of milliseconds from the environment variable `name`,
  // else `fallback` (the download road's other test knobs read the same way).
  static std::chrono::milliseconds MillisecondsFromEnvironment(const char* name,
                                                               std::chrono::milliseconds fallback);

  // The longest wait before retry number `failures` (1-based) in a row
  // without progress; the actual wait is jittered to between half of it and
  // all of it, so items that failed together do not return together.
  static std::chrono::milliseconds Backoff(bool retry_fast, int failures);

  // An answer with this status may turn out differently later: server
  // errors, 408, 425, 429. Any other 4xx will not.
  static bool IsTransientHttpStatus(long status);
  // A transfer that ended with `code` (not CURLE_OK) may succeed later:
  // everything but rejected certificates and requests that are wrong in
  // themselves (bad URL, protocol, redirect loop).
  static bool IsTransientCurlError(CURLcode code);

  RetryBudget(bool retry_fast, std::chrono::milliseconds no_progress_budget);

  // The item's first attempt starts at `now`; later calls change nothing.
  void Start(Clock::time_point now);
  bool started() const { return moved_.has_value(); }

  // An attempt failed at `now`; `made_progress`: the item got further than
  // ever before, which resets the budget and the backoff. Returns when to
  // try again (`now` for at once; never after the budget runs out, so the
  // last attempt goes out when it does), or nullopt once the budget is spent.
  std::optional<Clock::time_point> Retry(Clock::time_point now,
                                         bool made_progress,
                                         std::minstd_rand& jitter);

 private:
  bool retry_fast_;
  std::chrono::milliseconds budget_;
  int failures_ = 0;
  // When the item last moved on (or first started); unset before.
  std::optional<Clock::time_point> moved_;
};

}  // namespace net

#endif  // NET_RETRY_BUDGET_H_
