#include "ferrow_sdk/transfer_planner.h"

#include <gtest/gtest.h>

namespace ferrow_sdk {
namespace {

using Failure = TransferPlanner::Failure;
using namespace std::chrono_literals;

// Runs one item through attempts that all fail the same way at the moment
// they start, on a simulated clock; `progress` says whether an attempt moved
// the file on. Returns the start times of the attempts.
std::vector<std::chrono::milliseconds> Attempts(Failure failure,
                                                bool progress,
                                                std::chrono::milliseconds budget = 300s) {
  TransferPlanner planner(1, true, budget);
  const auto start = std::chrono::steady_clock::time_point{};
  auto now = start;
  planner.Queue(0);
  std::vector<std::chrono::milliseconds> attempts;
  for (;;) {
    std::optional<size_t> next = planner.Next(now);
    if (!next) {
      if (planner.Empty())
        return attempts;
      now = planner.NextDue();
      continue;
    }
    attempts.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(now - start));
    if (attempts.size() > 200 || !planner.Retry(*next, failure, progress, now))
      return attempts;
  }
}

TEST(TransferPlannerTest, NonTransientFailuresAreBounded) {
  EXPECT_EQ(Attempts(Failure::kPermanent, false).size(), 1u);
  EXPECT_EQ(Attempts(Failure::kContent, false).size(),
            static_cast<size_t>(TransferPlanner::kMaxContentFailures));
}

// Network trouble is retried until nothing has moved for the budget: waits
// grow, stay within the cap (jittered, never more than it), and the last
// attempt goes out when the budget runs out.
TEST(TransferPlannerTest, TransientFailuresRetryUntilTheBudgetIsSpent) {
  for (auto budget : {300000ms, 20000ms}) {
    SCOPED_TRACE(budget.count());
    auto attempts = Attempts(Failure::kTransient, false, budget);
    ASSERT_GE(attempts.size(), 4u);
    EXPECT_EQ(attempts.back(), budget);
    for (size_t i = 1; i < attempts.size(); ++i)
      EXPECT_LE(attempts[i] - attempts[i - 1], net::RetryBudget::kMaxBackoff) << i;
    if (budget == 300000ms) {
      // 3 at once, then 1, 2, 4, 8, 16 s and 30 s steps (each halved at
      // most by the jitter).
      EXPECT_GE(attempts.size(), 3u + 5u + 9u);
      EXPECT_LE(attempts.size(), 3u + 5u + 20u);
    }
  }
}

TEST(TransferPlannerTest, ProgressKeepsAFlakyTransferGoing) {
  EXPECT_GT(Attempts(Failure::kTransient, true).size(), 200u);
}

// Progress after a long outage gives the file its whole budget back.
TEST(TransferPlannerTest, ProgressResetsTheBudget) {
  TransferPlanner planner(1, false, 10s);
  auto now = std::chrono::steady_clock::time_point{};
  planner.Queue(0);
  ASSERT_EQ(planner.Next(now), 0u);
  EXPECT_TRUE(planner.Retry(0, Failure::kTransient, false, now + 9s));
  EXPECT_TRUE(planner.Retry(0, Failure::kTransient, true, now + 10s));
  EXPECT_TRUE(planner.Retry(0, Failure::kTransient, false, now + 19s));
  EXPECT_FALSE(planner.Retry(0, Failure::kTransient, false, now + 20s));
}

TEST(TransferPlannerTest, DelayedRetryWaitsItsTurn) {
  TransferPlanner planner(2, false);
  auto now = std::chrono::steady_clock::time_point{};
  planner.Queue(0);
  planner.Queue(1);
  ASSERT_EQ(planner.Next(now), 0u);
  EXPECT_TRUE(planner.Retry(0, Failure::kTransient, false, now));
  EXPECT_EQ(planner.Next(now), 1u);
  EXPECT_EQ(planner.Next(now), std::nullopt);
  EXPECT_FALSE(planner.Empty());
  // 1 s, jittered down to no less than half of it.
  EXPECT_GE(planner.NextDue(), now + 500ms);
  EXPECT_LE(planner.NextDue(), now + 1s);
  EXPECT_EQ(planner.Next(now + 1s), 0u);
  EXPECT_TRUE(planner.Empty());
}

}  // namespace
}  // namespace ferrow_sdk
