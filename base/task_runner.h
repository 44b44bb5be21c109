// TaskRunner: the handle through which work is posted to a thread's message
// loop. Runners are shared (std::shared_ptr): any thread may hold one and post
// through it; the loop itself owns the queue. Once the loop is gone, posting
// returns false and the task is destroyed on the posting thread, unrun.
//
//   auto io = launcher_process->io_task_runner();
//   io->PostTask([channel] { channel->Connect(); });
//   io->PostDelayedTask(std::move(retry), base::TimeDelta(500));
#ifndef BASE_TASK_RUNNER_H_
#define BASE_TASK_RUNNER_H_

#include <memory>

#include "base/callback.h"
#include "base/time.h"

namespace base {

class TaskRunner {
 public:
  virtual ~TaskRunner() = default;

  // Tasks posted from one thread without delay run in the order they were
  // posted. Returns false when the target loop no longer exists.
  bool PostTask(OnceClosure task) { return PostDelayedTask(std::move(task), TimeDelta(0)); }

  // Runs `task` no sooner than `delay` from now. Delayed tasks that are not
  // due when their loop ends are destroyed without running.
  virtual bool PostDelayedTask(OnceClosure task, TimeDelta delay) = 0;

  // True on the thread whose loop runs this runner's tasks.
  virtual bool BelongsToCurrentThread() const = 0;

  // Runs `task` on this runner's thread and then `reply` on the calling
  // thread's loop (which must exist). If this runner's loop is gone, neither
  // runs and false is returned.
  bool PostTaskAndReply(OnceClosure task, OnceClosure reply);

  // The runner of the calling thread's message loop, or null when the thread
  // has none.
  static std::shared_ptr<TaskRunner> GetCurrentDefault();
  static bool HasCurrentDefault();
};

using TaskRunnerRef = std::shared_ptr<TaskRunner>;

}  // namespace base

#endif  // BASE_TASK_RUNNER_H_
