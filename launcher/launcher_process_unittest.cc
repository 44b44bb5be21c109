/*
 * Checks that the object is visible only on its creating thread, that each of its threads runs the
 * expected type of message loop, and that destroying it lets queued tasks finish. Tasks report
 * through captured locals, so a test must wait for them before it reads those or returns.
 */
#include "launcher/launcher_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/message_loop.h"
#include "base/waitable_event.h"

namespace {

using namespace std::chrono_literals;

TEST(LauncherProcessTest, CurrentBelongsToTheCreatingThreadOnly) {
  base::MessageLoop ui_loop(base::MessageLoop::Type::kUI);
  EXPECT_EQ(nullptr, LauncherProcess::current());
  auto process = std::make_unique<LauncherProcess>();
  EXPECT_EQ(process.get(), LauncherProcess::current());

  for (auto runner : {process->io_task_runner(), process->ProcessLauncherTaskRunner()}) {
    ASSERT_TRUE(runner);
    base::WaitableEvent done;
    // Both variables start with values the checks reject, so results the task failed to write
    // cannot pass.
    LauncherProcess* seen = process.get();
    base::MessageLoop::Type type = base::MessageLoop::Type::kUI;
    runner->PostTask([&] {
      seen = LauncherProcess::current();
      type = base::MessageLoop::current()->type();
      done.Signal();
    });
    done.Wait();
    EXPECT_EQ(nullptr, seen);
    EXPECT_EQ(runner == process->io_task_runner() ? base::MessageLoop::Type::kIO
                                                  : base::MessageLoop::Type::kDefault,
              type);
  }
  process.reset();
  EXPECT_EQ(nullptr, LauncherProcess::current());
}

TEST(LauncherProcessTest, WorkQueuedJustBeforeShutdownStillRuns) {
  base::MessageLoop ui_loop(base::MessageLoop::Type::kUI);
  auto process = std::make_unique<LauncherProcess>();
  std::atomic<bool> terminate_ran{false};
  std::atomic<bool> io_ran{false};
  bool event_seen_signalled = false;
  // Fetched now and captured by value: the task runs while process is being reset and must not go
  // through that pointer.
  base::WaitableEvent* shutdown = process->shutdown_event();
  process->ProcessLauncherTaskRunner()->PostTask([&] {
    // Stands in for a pending child terminate: slow, and queued last.
    std::this_thread::sleep_for(50ms);
    terminate_ran = true;
  });
  process->io_task_runner()->PostTask([&, shutdown] {
    // Gives the destructor time to signal the event before the task looks at it.
    std::this_thread::sleep_for(20ms);
    event_seen_signalled = shutdown->IsSignaled();
    io_ran = true;
  });
  process.reset();
  EXPECT_TRUE(terminate_ran);
  EXPECT_TRUE(io_ran);
  EXPECT_TRUE(event_seen_signalled);
}

}  // namespace
