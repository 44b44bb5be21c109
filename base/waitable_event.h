// WaitableEvent: a flag threads can wait on, with manual or automatic reset.
#ifndef BASE_WAITABLE_EVENT_H_
#define BASE_WAITABLE_EVENT_H_

#include <condition_variable>
#include <mutex>

#include "base/time.h"

namespace base {

class WaitableEvent {
 public:
  enum class ResetPolicy { kManual, kAutomatic };
  enum class InitialState { kNotSignaled, kSignaled };

  explicit WaitableEvent(ResetPolicy reset = ResetPolicy::kManual,
                         InitialState initial = InitialState::kNotSignaled)
      : manual_(reset == ResetPolicy::kManual), signaled_(initial == InitialState::kSignaled) {}
  WaitableEvent(const WaitableEvent&) = delete;
  WaitableEvent& operator=(const WaitableEvent&) = delete;

  // Notifies under the lock, so a waiter that destroys the event right after
  // waking never races with this call.
  void Signal() {
    std::lock_guard<std::mutex> lock(mutex_);
    signaled_ = true;
    if (manual_)
      cv_.notify_all();
    else
      cv_.notify_one();
  }
  void Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    signaled_ = false;
  }
  bool IsSignaled() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Consume();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [this] { return signaled_; });
    Consume();
  }
  // Returns true when signalled within `timeout`.
  bool TimedWait(TimeDelta timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, timeout, [this] { return signaled_; }))
      return false;
    return Consume();
  }

 private:
  bool Consume() {
    bool was = signaled_;
    if (!manual_)
      signaled_ = false;
    return was;
  }

  const bool manual_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool signaled_;
};

}  // namespace base

#endif  // BASE_WAITABLE_EVENT_H_
