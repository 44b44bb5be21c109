// MessageLoop: runs posted tasks (and, for IO loops, file-descriptor
// callbacks) on the thread that created it. At most one loop per thread.
//
//   base::MessageLoop loop;                   // default type: tasks and timers
//   loop.task_runner()->PostTask([&] { ...; loop.QuitWhenIdle(); });
//   loop.Run();
//
// Types: kDefault sleeps on a condition variable; kIO on the system's IO
// pump (message_pump_for_io.h: epoll readiness on Linux), which also drives
// the system's I/O for the objects that use it; kUI uses the pump the window
// toolkit registers (the default pump until one is registered).
//
// Destroying the loop destroys every task still queued, without running it,
// and makes later posts through its runners fail.
#ifndef BASE_MESSAGE_LOOP_H_
#define BASE_MESSAGE_LOOP_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "base/callback.h"
#include "base/message_pump.h"
#include "base/task_runner.h"
#include "base/time.h"

namespace base {

namespace internal {
class IncomingTaskQueue;
}  // namespace internal

class MessageLoop : public MessagePump::Delegate {
 public:
  enum class Type { kDefault, kIO, kUI };

  explicit MessageLoop(Type type = Type::kDefault);
  // Uses a given pump (tests, or a toolkit that builds its own). An IO loop's
  // pump must be a MessagePumpForIO.
  MessageLoop(Type type, std::unique_ptr<MessagePump> pump);
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;
  ~MessageLoop() override;

  // The loop of the calling thread, or null.
  static MessageLoop* current();

  Type type() const { return type_; }
  const std::shared_ptr<TaskRunner>& task_runner() const { return task_runner_; }
  MessagePump* pump() const { return pump_.get(); }

  // Runs until Quit() or, after QuitWhenIdle(), until nothing is due. Loop
  // thread only; not re-entrant.
  void Run();
  // Runs what is queued and due (including what those tasks post) and
  // returns once nothing is due.
  void RunUntilIdle();
  // Ends Run() after the task that is running now.
  void Quit();
  // Ends Run() once no task is due.
  void QuitWhenIdle();
  // A closure that quits this loop when posted to it (safe to hand to other
  // threads: it posts itself).
  OnceClosure QuitClosure();
  bool is_running() const { return running_; }

  // MessagePump::Delegate:
  TimeTicks DoWork() override;
  bool DoIdleWork() override;
  bool ShouldQuit() const override { return quit_; }

 private:
  struct PendingTask {
    OnceClosure task;
    TimeTicks run_time;  // epoch for immediate tasks
    uint64_t sequence = 0;
  };
  struct LaterFirst {
    bool operator()(const PendingTask& a, const PendingTask& b) const {
      return a.run_time != b.run_time ? a.run_time > b.run_time : a.sequence > b.sequence;
    }
  };

  void ReloadWorkQueue();

  const Type type_;
  std::unique_ptr<MessagePump> pump_;
  std::shared_ptr<internal::IncomingTaskQueue> incoming_;
  std::shared_ptr<TaskRunner> task_runner_;
  std::deque<PendingTask> work_queue_;
  std::vector<PendingTask> delayed_heap_;  // ordered by LaterFirst
  uint64_t next_sequence_ = 0;
  bool running_ = false;
  bool quit_ = false;
  bool quit_when_idle_ = false;
};

}  // namespace base

#endif  // BASE_MESSAGE_LOOP_H_
