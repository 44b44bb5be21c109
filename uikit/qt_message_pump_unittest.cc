// The UI loop inside Qt's event loop: our tasks in order, delayed tasks on
// time, quitting, posts from other threads while Qt runs, and no task inside
// another task's nested loop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QEventLoop>
#include <QTimer>

#include "base/message_loop.h"
#include "uikit/qt_message_pump.h"
#include "uikit/uikit_test_environment.h"

namespace uikit {
namespace {

using namespace std::chrono_literals;

// Hands the pump over directly, so the tests using this do not depend on the installed factory.
std::unique_ptr<base::MessageLoop> MakeUiLoop() {
  return std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI,
                                             std::make_unique<QtMessagePump>());
}

// The factory is shared by the whole process. The inner block ends the first loop before the
// factory is taken away, and the second loop then shows that the choice is made when a loop is
// created.
TEST(QtMessagePumpTest, InstalledPumpServesEveryNewUiLoop) {
  QtMessagePump::Install();
  {
    base::MessageLoop loop(base::MessageLoop::Type::kUI);
    EXPECT_NE(nullptr, dynamic_cast<QtMessagePump*>(loop.pump()));
  }
  // Also keeps the installed factory from reaching the tests that run later.
  base::MessagePump::SetUIPumpFactory(nullptr);
  base::MessageLoop loop(base::MessageLoop::Type::kUI);
  EXPECT_EQ(nullptr, dynamic_cast<QtMessagePump*>(loop.pump()));
}

// The 20 ms task is posted before the 10 ms one, so posting order alone would give the wrong
// result. "a-posted" is queued while "a" runs, when "b" is already waiting, and so comes third.
TEST(QtMessagePumpTest, TasksRunInOrderAndDelayedOnesNotEarly) {
  auto loop = MakeUiLoop();
  auto runner = loop->task_runner();
  std::vector<std::string> order;
  // Taken before anything is posted, so each delay counts from a later moment and the lower bounds
  // below hold.
  const base::TimeTicks start = base::NowTicks();
  base::TimeTicks delayed_20_ran, delayed_10_ran;
  runner->PostDelayedTask(
      [&] {
        order.push_back("d20");
        delayed_20_ran = base::NowTicks();
      },
      20ms);
  runner->PostDelayedTask(
      [&] {
        order.push_back("d10");
        delayed_10_ran = base::NowTicks();
      },
      10ms);
  runner->PostTask([&] {
    order.push_back("a");
    runner->PostTask([&] { order.push_back("a-posted"); });
  });
  runner->PostTask([&] { order.push_back("b"); });
  runner->PostDelayedTask(loop->QuitClosure(), 40ms);
  loop->Run();
  EXPECT_EQ((std::vector<std::string>{"a", "b", "a-posted", "d10", "d20"}), order);
  // Only "not early" is checked; a busy machine may run the tasks late without failing the test.
  EXPECT_GE(delayed_10_ran - start, 10ms);
  EXPECT_GE(delayed_20_ran - start, 20ms);
}

TEST(QtMessagePumpTest, QuitEndsRunWhileQtStaysBusyAndLaterTasksWait) {
  auto loop = MakeUiLoop();
  auto runner = loop->task_runner();
  // A Qt timer that never stops must not keep Run() going.
  QTimer busy;
  QObject::connect(&busy, &QTimer::timeout, [] {});
  busy.start(0);
  int after_quit = 0;
  // The inner post comes after Quit() but within the same task. It must neither run in this Run()
  // nor get lost.
  runner->PostTask([&] {
    loop->Quit();
    runner->PostTask([&] { ++after_quit; });
  });
  loop->Run();
  EXPECT_EQ(0, after_quit);
  // The next run picks up what was left.
  runner->PostTask([&] { loop->QuitWhenIdle(); });
  // The leftover task was queued first, and quitting when idle lets it run before this returns.
  loop->Run();
  EXPECT_EQ(1, after_quit);
  // Idle quit: returns once nothing is due, also with Qt busy.
  loop->RunUntilIdle();
}

// The counters need no lock: the posting thread only posts, and the tasks that change them run on
// this thread, as does the Qt timer.
TEST(QtMessagePumpTest, PostsFromOtherThreadsRunInOrderWhileQtRuns) {
  auto loop = MakeUiLoop();
  auto runner = loop->task_runner();
  constexpr int kTasks = 3000;
  int next_expected = 0;
  int out_of_order = 0;
  int qt_ticks = 0;
  QTimer qt_timer;
  QObject::connect(&qt_timer, &QTimer::timeout, [&] { ++qt_ticks; });
  qt_timer.start(2);
  std::thread poster([&] {
    for (int i = 0; i < kTasks; ++i) {
      runner->PostTask([&, i] {
        if (i != next_expected)
          ++out_of_order;
        // Resynchronises after a mismatch, so one misplaced task is not counted again for every
        // task behind it.
        next_expected = i + 1;
        if (i == kTasks - 1)
          loop->Quit();
      });
      // Thirty pauses of 3 ms stretch the posting to at least 90 ms, which leaves the 2 ms Qt
      // timer room to fire between batches.
      if (i % 100 == 0)
        std::this_thread::sleep_for(3ms);
    }
  });
  loop->Run();
  poster.join();
  EXPECT_EQ(kTasks, next_expected);
  EXPECT_EQ(0, out_of_order);
  EXPECT_GT(qt_ticks, 0) << "Qt's own timers kept running between our tasks";
}

// One task posts work in three ways (directly, from another thread, and delayed) and then blocks
// in a nested Qt loop. None of the three may run before "outer end", while the Qt timer must keep
// ticking.
TEST(QtMessagePumpTest, TasksWaitWhileATaskRunsANestedLoop) {
  auto loop = MakeUiLoop();
  auto runner = loop->task_runner();
  std::vector<std::string> order;
  int qt_ticks_in_nested = 0;
  runner->PostTask([&] {
    order.push_back("outer start");
    runner->PostTask([&] { order.push_back("posted inside"); });
    // Joined before the nested loop starts, so this post is certainly queued by then and certainly
    // behind "posted inside". Without the join the order checked at the end would be left to
    // chance.
    std::thread([runner, &order] {
      runner->PostTask([&order] { order.push_back("from thread"); });
    }).join();
    runner->PostDelayedTask([&] { order.push_back("delayed inside"); }, 1ms);
    // What a modal box opened from a task does.
    QEventLoop nested;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++qt_ticks_in_nested; });
    tick.start(2);
    // 40 ms is well past the 1 ms delay, so the delayed task falls due inside the nested loop and
    // really has to wait.
    QTimer::singleShot(40, &nested, &QEventLoop::quit);
    nested.exec();
    order.push_back("outer end");
  });
  runner->PostDelayedTask(loop->QuitClosure(), 80ms);
  loop->Run();
  // Fatal on purpose: the next check takes begin() + 2, which needs that many entries.
  ASSERT_EQ(5u, order.size());
  EXPECT_EQ((std::vector<std::string>{"outer start", "outer end"}),
            std::vector<std::string>(order.begin(), order.begin() + 2));
  // Due delayed tasks go first in a batch; posted ones keep their order.
  std::erase(order, "delayed inside");
  EXPECT_EQ((std::vector<std::string>{"outer start", "outer end", "posted inside", "from thread"}),
            order);
  EXPECT_GT(qt_ticks_in_nested, 0) << "Qt events go on inside the nested loop";
}

// The loop quits straight away, so the 10 ms task is normally still queued when the loop is
// destroyed. The runner outlives the loop and must then refuse new tasks by returning false.
TEST(QtMessagePumpTest, DestroyingTheLoopDropsQueuedTasks) {
  auto loop = MakeUiLoop();
  auto runner = loop->task_runner();
  bool ran = false;
  runner->PostDelayedTask([&] { ran = true; }, 10ms);
  runner->PostTask([&] { loop->Quit(); });
  loop->Run();
  loop.reset();
  EXPECT_FALSE(runner->PostTask([] {}));
  // Qt keeps running past the 10 ms mark, so a timer or event left behind by the pump would show
  // up as `ran`.
  uikit_test::RunQtFor(30);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace uikit
