/*
 * Checks the static rules of RetryBudget: the backoff table, the sorting of statuses and curl
 * codes, and the reading of the budget variable. No RetryBudget object is made, so jitter and
 * deadlines play no part.
 */
#include "net/retry_budget.h"

#include <gtest/gtest.h>

namespace net {
namespace {

using namespace std::chrono_literals;

TEST(RetryBudgetTest, BackoffSchedule) {
  struct Case {
    bool fast;
    int failures;
    std::chrono::milliseconds delay;
  };
  // Fast rows run three failures behind the others: fast 4 waits as long as slow 1. Slow 6 is the
  // first to reach the cap (32000 cut to 30000), and 40 lies beyond the shift limit.
  const Case kCases[] = {
      {true, 1, 0ms},      {true, 2, 0ms},      {true, 3, 0ms},       {true, 4, 1000ms},
      {true, 5, 2000ms},   {false, 1, 1000ms},  {false, 2, 2000ms},   {false, 3, 4000ms},
      {false, 5, 16000ms}, {false, 6, 30000ms}, {false, 40, 30000ms},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(RetryBudget::Backoff(c.fast, c.failures), c.delay) << c.fast << " " << c.failures;
}

TEST(RetryBudgetTest, WhatWaitingCanHeal) {
  for (long status : {500L, 502L, 503L, 408L, 425L, 429L})
    EXPECT_TRUE(RetryBudget::IsTransientHttpStatus(status)) << status;
  for (long status : {400L, 403L, 404L, 410L})
    EXPECT_FALSE(RetryBudget::IsTransientHttpStatus(status)) << status;
  // CURLE_SSL_CONNECT_ERROR belongs here: a handshake can break with the connection, unlike a
  // certificate that was rejected.
  for (CURLcode code : {CURLE_COULDNT_CONNECT, CURLE_COULDNT_RESOLVE_HOST, CURLE_OPERATION_TIMEDOUT,
                        CURLE_RECV_ERROR, CURLE_SSL_CONNECT_ERROR})
    EXPECT_TRUE(RetryBudget::IsTransientCurlError(code)) << code;
  for (CURLcode code : {CURLE_PEER_FAILED_VERIFICATION, CURLE_URL_MALFORMAT,
                        CURLE_UNSUPPORTED_PROTOCOL, CURLE_TOO_MANY_REDIRECTS})
    EXPECT_FALSE(RetryBudget::IsTransientCurlError(code)) << code;
}

TEST(RetryBudgetTest, BudgetFromEnvironment) {
  // A value inherited from the shell would otherwise hide the default.
  unsetenv(RetryBudget::kBudgetVariable);
  EXPECT_EQ(RetryBudget::kDefaultNoProgressBudget, RetryBudget::BudgetFromEnvironment());
  // "" fails the check for an empty value, "0" and "-5" the one for a positive number, and "12x"
  // the one for leftover characters.
  for (const char* junk : {"", "0", "-5", "12x"}) {
    setenv(RetryBudget::kBudgetVariable, junk, 1);
    EXPECT_EQ(RetryBudget::kDefaultNoProgressBudget, RetryBudget::BudgetFromEnvironment()) << junk;
  }
  setenv(RetryBudget::kBudgetVariable, "2500", 1);
  EXPECT_EQ(2500ms, RetryBudget::BudgetFromEnvironment());
  unsetenv(RetryBudget::kBudgetVariable);
}

}  // namespace
}  // namespace net
