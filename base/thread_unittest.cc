/*
 * Exercises a real thread and loop: orderly stopping, the loop's type and name, and replies that
 * return to the caller.
 */
#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "base/waitable_event.h"

namespace base {
namespace {

using namespace std::chrono_literals;

TEST(ThreadTest, StopRunsTasksQueuedBeforeIt) {
  Thread thread("worker");
  ASSERT_TRUE(thread.Start());
  std::atomic<int> ran{0};
  thread.task_runner()->PostTask([&] {
    // Keeps the loop busy so that Stop() is very likely called while the second task is still
    // queued.
    std::this_thread::sleep_for(30ms);
    ++ran;
  });
  thread.task_runner()->PostTask([&] { ++ran; });
  thread.Stop();
  EXPECT_EQ(2, ran);
  EXPECT_FALSE(thread.IsRunning());
  // The runner outlives its loop and refuses the task.
  EXPECT_FALSE(thread.task_runner()->PostTask([] {}));
}

TEST(ThreadTest, LoopTypeNameAndThreadAffinity) {
  Thread thread("IOThread");
  ASSERT_TRUE(thread.StartWithOptions({MessageLoop::Type::kIO}));
  EXPECT_FALSE(thread.task_runner()->BelongsToCurrentThread());
  WaitableEvent done;
  MessageLoop::Type type = MessageLoop::Type::kDefault;
  bool on_thread = false;
  char name[16] = {};
  thread.task_runner()->PostTask([&] {
    type = MessageLoop::current()->type();
    on_thread = TaskRunner::GetCurrentDefault()->BelongsToCurrentThread();
    pthread_getname_np(pthread_self(), name, sizeof(name));
    done.Signal();
  });
  // The task writes locals of this function, so they may be read, or go out of scope, only after
  // the signal.
  done.Wait();
  EXPECT_EQ(MessageLoop::Type::kIO, type);
  EXPECT_TRUE(on_thread);
  EXPECT_STREQ("IOThread", name);
}

TEST(ThreadTest, PostTaskAndReplyComesBackToTheCaller) {
  MessageLoop loop;
  Thread thread("helper");
  ASSERT_TRUE(thread.Start());
  std::thread::id worked_on, replied_on;
  thread.task_runner()->PostTaskAndReply([&] { worked_on = std::this_thread::get_id(); },
                                         [&] {
                                           replied_on = std::this_thread::get_id();
                                           // Runs on the test's own thread and ends the loop.Run()
                                           // below; without it the test would hang.
                                           loop.Quit();
                                         });
  loop.Run();
  EXPECT_NE(std::this_thread::get_id(), worked_on);
  EXPECT_EQ(std::this_thread::get_id(), replied_on);
}

}  // namespace
}  // namespace base
