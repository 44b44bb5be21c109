#include "ferrow_sdk/transfer_planner.h"

#include <gtest/gtest.h>

namespace ferrow_sdk {
namespace {

using Failure = TransferPlanner::Failure;
using namespace std::chrono_literals;

TEST(TransferPlannerTest, BackoffSchedule) {
  struct Case {
    bool fast;
    int failures;
    std::chrono::milliseconds delay;
  };
  const Case kCases[] = {
      {true, 1, 0ms},      {true, 2, 0ms},       {true, 3, 0ms},     {true, 4, 1000ms},
      {true, 5, 2000ms},   {false, 1, 1000ms},   {false, 2, 2000ms}, {false, 3, 4000ms},
      {false, 6, 32000ms}, {false, 20, 32000ms},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(TransferPlanner::Backoff(c.fast, c.failures), c.delay) << c.fast << " " << c.failures;
}

// Counts the attempts an item gets for one kind of failure.
int Attempts(Failure failure, bool progress) {
  TransferPlanner planner(1, true);
  auto now = std::chrono::steady_clock::time_point{};
  planner.Queue(0);
  int attempts = 0;
  for (;;) {
    std::optional<size_t> next = planner.Next(now);
    if (!next) {
      if (planner.Empty())
        return attempts;
      now = planner.NextDue();
      continue;
    }
    if (++attempts > 100 || !planner.Retry(*next, failure, progress, now))
      return attempts;
  }
}

TEST(TransferPlannerTest, GivesUpAfterBoundedAttempts) {
  EXPECT_EQ(Attempts(Failure::kPermanent, false), 1);
  EXPECT_EQ(Attempts(Failure::kContent, false), TransferPlanner::kMaxContentFailures);
  EXPECT_EQ(Attempts(Failure::kTransient, false), TransferPlanner::kMaxTransientFailures);
}

TEST(TransferPlannerTest, ProgressKeepsAFlakyTransferGoing) {
  EXPECT_GT(Attempts(Failure::kTransient, true), 100);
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
  EXPECT_EQ(planner.NextDue(), now + 1s);
  EXPECT_EQ(planner.Next(now + 1s), 0u);
  EXPECT_TRUE(planner.Empty());
}

}  // namespace
}  // namespace ferrow_sdk
