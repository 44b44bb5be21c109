#include "base/message_loop.h"

#include <fcntl.h>
#include <unistd.h>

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

class PipeReader : public FdWatcher {
 public:
  void OnFileCanReadWithoutBlocking(int fd) override {
    char buffer[64];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof(buffer))) > 0)
      data.append(buffer, static_cast<size_t>(n));
    if (n == 0) {
      eof = true;
      controller.StopWatchingFileDescriptor();
      MessageLoop::current()->Quit();
    }
  }
  void OnFileCanWriteWithoutBlocking(int) override {}
  std::string data;
  bool eof = false;
  FdWatchController controller;
};

TEST(MessageLoopTest, IoLoopReportsReadinessAndEndOfStream) {
  MessageLoop loop(MessageLoop::Type::kIO);
  int fds[2];
  ASSERT_EQ(0, pipe2(fds, O_NONBLOCK | O_CLOEXEC));
  PipeReader reader;
  ASSERT_TRUE(loop.WatchFileDescriptor(fds[0], true, WatchMode::kRead, &reader.controller, &reader));
  Thread writer("writer");
  ASSERT_TRUE(writer.Start());
  writer.task_runner()->PostTask([fd = fds[1]] {
    EXPECT_EQ(5, write(fd, "hello", 5));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(6, write(fd, " world", 6));
    close(fd);
  });
  loop.Run();
  EXPECT_EQ("hello world", reader.data);
  EXPECT_TRUE(reader.eof);
  close(fds[0]);
}

TEST(MessageLoopTest, WatcherDestroyedByAnotherCallbackIsNotCalled) {
  MessageLoop loop(MessageLoop::Type::kIO);
  int a[2], b[2];
  ASSERT_EQ(0, pipe2(a, O_NONBLOCK));
  ASSERT_EQ(0, pipe2(b, O_NONBLOCK));
  auto second = std::make_unique<PipeReader>();
  struct Killer : FdWatcher {
    std::unique_ptr<PipeReader>* victim;
    FdWatchController controller;
    void OnFileCanReadWithoutBlocking(int fd) override {
      char c;
      while (read(fd, &c, 1) > 0) {
      }
      victim->reset();
      MessageLoop::current()->QuitWhenIdle();
    }
    void OnFileCanWriteWithoutBlocking(int) override {}
  } killer;
  killer.victim = &second;
  ASSERT_TRUE(loop.WatchFileDescriptor(a[0], true, WatchMode::kRead, &killer.controller, &killer));
  ASSERT_TRUE(loop.WatchFileDescriptor(b[0], true, WatchMode::kRead, &second->controller, second.get()));
  ASSERT_EQ(1, write(a[1], "x", 1));
  ASSERT_EQ(1, write(b[1], "y", 1));
  loop.Run();  // ASan flags a call into the destroyed reader
  EXPECT_EQ(nullptr, second);
  for (int fd : {a[0], a[1], b[0], b[1]})
    close(fd);
}

}  // namespace
}  // namespace base
