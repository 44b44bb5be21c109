/*
 * Decides when a failed item is tried again, from two pieces of state: when it last moved on and
 * how many failures followed. Start sets the clock at the first attempt; without it, the first
 * Retry does so at the failure. The two IsTransient checks stand apart: Retry does not consult
 * them.
 */
#include "net/retry_budget.h"

#include <algorithm>
#include <cstdlib>

namespace net {

std::chrono::milliseconds RetryBudget::BudgetFromEnvironment() {
  return MillisecondsFromEnvironment(kBudgetVariable, kDefaultNoProgressBudget);
}

std::chrono::milliseconds RetryBudget::MillisecondsFromEnvironment(
    const char* name,
    std::chrono::milliseconds fallback) {
  const char* value = std::getenv(name);
  if (value && *value) {
    char* end = nullptr;
    long long ms = std::strtoll(value, &end, 10);
    // The whole text must be a number: "12x" stops at the x and gives the fallback.
    if (end && *end == '\0' && ms > 0)
      return std::chrono::milliseconds(ms);
  }
  return fallback;
}

std::chrono::milliseconds RetryBudget::Backoff(bool retry_fast, int failures) {
  if (retry_fast && failures <= kFastRetries)
    return std::chrono::milliseconds(0);
  int step = retry_fast ? failures - kFastRetries : failures;  // 1, 2, ...
  // Failure 6 without fast retries gives 1000 << 5 = 32000, cut to 30000. The limit of 15 keeps a
  // long run of failures from shifting out of range. `failures` must be at least 1, or the shift
  // is negative.
  return std::min(std::chrono::milliseconds(1000LL << std::min(step - 1, 15)), kMaxBackoff);
}

bool RetryBudget::IsTransientHttpStatus(long status) {
  if (status >= 400 && status < 500)
    return status == 408 || status == 425 || status == 429;
  // Also true for 200 or 302, so ask only about answers already judged as failures.
  return true;
}

bool RetryBudget::IsTransientCurlError(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
    case CURLE_TOO_MANY_REDIRECTS:
      return false;
    default:
      return true;
  }
}

RetryBudget::RetryBudget(bool retry_fast, std::chrono::milliseconds no_progress_budget)
    : retry_fast_(retry_fast), budget_(no_progress_budget) {}

void RetryBudget::Start(Clock::time_point now) {
  if (!moved_)
    moved_ = now;
}

std::optional<RetryBudget::Clock::time_point> RetryBudget::Retry(Clock::time_point now,
                                                                 bool made_progress,
                                                                 std::minstd_rand& jitter) {
  // Resetting before the deadline is computed lets an item that progressed go on even if its old
  // budget had run out.
  if (made_progress || !moved_) {
    failures_ = 0;
    moved_ = now;
  }
  const Clock::time_point deadline = *moved_ + budget_;
  if (now >= deadline)
    return std::nullopt;
  const std::chrono::milliseconds delay = Backoff(retry_fast_, ++failures_);
  if (delay.count() == 0)
    return now;
  // A backoff of 4000 ms gives a wait of 2000 to 4000, both included.
  std::uniform_int_distribution<long long> spread(delay.count() / 2, delay.count());
  return std::min(now + std::chrono::milliseconds(spread(jitter)), deadline);
}

}  // namespace net
