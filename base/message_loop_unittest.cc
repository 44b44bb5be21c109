/*
 * Runs one parameterized suite over the default, IO and UI loop types for task order, delays, idle
 * quitting and posts from another thread. Two further tests use a default loop to check what a
 * runner does once its loop is gone and how the current loop is tracked per thread.
 */
#include "base/message_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/thread.h"

namespace base {
namespace {

using namespace std::chrono_literals;

class LoopTypes : public ::testing::TestWithParam<MessageLoop::Type> {};

TEST_P(LoopTypes, ImmediateTasksRunInOrderAndPostedTasksToo) {
  MessageLoop loop(GetParam());
  std::string order;
  auto runner = loop.task_runner();
  runner->PostTask([&] {
    order += 'a';
    // This post lands in the inbox, which is emptied only at the next DoWork(); b and c are
    // already in the current batch, so d comes last.
    runner->PostTask([&] { order += 'd'; });
  });
  runner->PostTask([&] { order += 'b'; });
  runner->PostTask([&] { order += 'c'; });
  loop.RunUntilIdle();
  EXPECT_EQ("abcd", order);
}

TEST_P(LoopTypes, DelayedTasksRunByDueTimeThenPostOrder) {
  MessageLoop loop(GetParam());
  std::string order;
  auto runner = loop.task_runner();
  TimeTicks start = NowTicks();
  runner->PostDelayedTask([&] { order += '3'; }, 60ms);
  runner->PostDelayedTask([&] { order += '1'; }, 20ms);
  runner->PostDelayedTask([&] { order += '2'; }, 20ms);
  // Due after the 60 ms task, and the heap pops by due time, so even a late wake-up that finds all
  // four due runs this one last.
  runner->PostDelayedTask([&] { loop.Quit(); }, 80ms);
  runner->PostTask([&] { order += '0'; });
  loop.Run();
  EXPECT_EQ("0123", order);
  EXPECT_GE(NowTicks() - start, 80ms);
}

TEST_P(LoopTypes, QuitWhenIdleLeavesFutureTasksQueued) {
  MessageLoop loop(GetParam());
  int ran = 0;
  loop.task_runner()->PostTask([&] { ++ran; });
  // Still 10 s away when the loop goes idle; an early run would show up as 101.
  loop.task_runner()->PostDelayedTask([&] { ran += 100; }, 10s);
  loop.RunUntilIdle();
  EXPECT_EQ(1, ran);
}

TEST_P(LoopTypes, WakesForTasksFromOtherThreads) {
  MessageLoop loop(GetParam());
  std::vector<int> seen;
  auto runner = loop.task_runner();
  Thread poster("poster");
  ASSERT_TRUE(poster.Start());
  poster.task_runner()->PostTask([&, runner] {
    for (int i = 0; i < 100; ++i)
      runner->PostTask([&seen, i] { seen.push_back(i); });
    // Goes through the same inbox after the 100 pushes, so it runs after them even when they span
    // two batches of 64.
    runner->PostTask([] { MessageLoop::current()->Quit(); });
  });
  loop.Run();
  ASSERT_EQ(100u, seen.size());
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(i, seen[i]);
}

INSTANTIATE_TEST_SUITE_P(AllTypes, LoopTypes,
                         ::testing::Values(MessageLoop::Type::kDefault, MessageLoop::Type::kIO,
                                           MessageLoop::Type::kUI));

TEST(MessageLoopTest, PostingAfterTheLoopIsGoneFailsAndDestroysTheTask) {
  std::shared_ptr<TaskRunner> runner;
  auto alive = std::make_shared<int>(0);
  {
    MessageLoop loop;
    runner = loop.task_runner();
    runner->PostTask([alive] {});  // never run: destroyed with the loop
  }
  EXPECT_EQ(1, alive.use_count());
  // The runner still shares the inbox, but the loop's destructor cleared its pump pointer, so
  // Add() refuses the task.
  EXPECT_FALSE(runner->PostTask([alive] {}));
  EXPECT_EQ(1, alive.use_count());
}

TEST(MessageLoopTest, CurrentIsPerThread) {
  EXPECT_EQ(nullptr, MessageLoop::current());
  {
    MessageLoop loop;
    EXPECT_EQ(&loop, MessageLoop::current());
    EXPECT_TRUE(loop.task_runner()->BelongsToCurrentThread());
  }
  EXPECT_EQ(nullptr, MessageLoop::current());
}

}  // namespace
}  // namespace base
