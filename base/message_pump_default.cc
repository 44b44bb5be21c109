/*
 * Alternates batches of tasks with sleeps on a condition variable, and holds the process-wide
 * factory for UI pumps. A flag guarded by the mutex carries wake-ups from posting threads to
 * Run(), so one that arrives before the sleep still counts.
 */
#include "base/message_pump_default.h"

#include <atomic>

#include "base/message_pump_default.h"

namespace base {

namespace {
std::atomic<MessagePump::Factory> g_ui_pump_factory{nullptr};
}  // namespace

void MessagePump::SetUIPumpFactory(Factory factory) {
  g_ui_pump_factory = factory;
}

std::unique_ptr<MessagePump> MessagePump::CreateUIPump() {
  if (Factory factory = g_ui_pump_factory.load())
    return factory();
  return std::make_unique<MessagePumpDefault>();
}

void MessagePumpDefault::Run(Delegate* delegate) {
  for (;;) {
    // Cleared before DoWork() empties the inbox: a post that lands later sets it again, whereas
    // clearing it after the batch would discard that wake-up.
    TakeScheduledWork();
    TimeTicks next = delegate->DoWork();
    if (delegate->ShouldQuit())
      return;
    if (next <= NowTicks())
      continue;
    // Work posted while DoWork ran is not idleness.
    if (TakeScheduledWork())
      continue;
    if (delegate->DoIdleWork() || delegate->ShouldQuit())
      return;
    std::unique_lock<std::mutex> lock(mutex_);
    if (next == TimeTicks::max())
      cv_.wait(lock, [this] { return work_scheduled_; });
    else
      cv_.wait_until(lock, next, [this] { return work_scheduled_; });
  }
}

void MessagePumpDefault::ScheduleWork() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    work_scheduled_ = true;
  }
  cv_.notify_one();
}

bool MessagePumpDefault::TakeScheduledWork() {
  std::lock_guard<std::mutex> lock(mutex_);
  bool was = work_scheduled_;
  work_scheduled_ = false;
  return was;
}

}  // namespace base
