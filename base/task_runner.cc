/*
 * Finds the calling thread's runner through MessageLoop::current() and uses it to bring replies
 * back.
 */
#include "base/task_runner.h"

#include "base/message_loop.h"

namespace base {

bool TaskRunner::PostTaskAndReply(OnceClosure task, OnceClosure reply) {
  // Captured here, on the calling thread; inside the closure, the current default would be the
  // target's runner.
  std::shared_ptr<TaskRunner> origin = GetCurrentDefault();
  CHECK(origin) << "PostTaskAndReply needs a message loop on the calling thread";
  return PostTask([task = std::move(task), reply = std::move(reply), origin]() mutable {
    std::move(task).Run();
    // The result is ignored: if the origin loop is gone by now, the reply is dropped.
    origin->PostTask(std::move(reply));
  });
}

std::shared_ptr<TaskRunner> TaskRunner::GetCurrentDefault() {
  MessageLoop* loop = MessageLoop::current();
  return loop ? loop->task_runner() : nullptr;
}

bool TaskRunner::HasCurrentDefault() {
  return MessageLoop::current() != nullptr;
}

}  // namespace base
