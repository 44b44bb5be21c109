#include "base/message_loop.h"

#include <algorithm>
#include <mutex>

#include "base/logging.h"
#include "base/message_pump_default.h"
#include "base/message_pump_for_io.h"

namespace base {

namespace {
thread_local MessageLoop* g_current_loop = nullptr;

// Tasks run per DoWork() call before the pump gets a chance to look at
// descriptors and toolkit events again.
constexpr int kMaxTasksPerBatch = 64;
}  // namespace

namespace internal {

// The part of a loop that other threads touch: a locked inbox. Shared with
// the loop's runners so they can outlive the loop and fail cleanly.
class IncomingTaskQueue {
 public:
  explicit IncomingTaskQueue(MessagePump* pump) : pump_(pump), owner_(std::this_thread::get_id()) {}

  bool Add(OnceClosure task, TimeDelta delay) {
    TimeTicks run_time = delay.count() > 0 ? NowTicks() + delay : TimeTicks();
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pump_)
      return false;  // `task` is destroyed by the caller's frame, unrun.
    bool was_empty = queue_.empty();
    queue_.push_back({std::move(task), run_time});
    // The loop empties the inbox on every wake-up, so only the first post
    // after that needs to wake it. Under the lock, so the pump cannot be
    // destroyed meanwhile.
    if (was_empty)
      pump_->ScheduleWork();
    return true;
  }

  void TakeAll(std::deque<std::pair<OnceClosure, TimeTicks>>* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    out->swap(queue_);
  }

  // Called by the loop's destructor: no more posts; returns what was queued.
  std::deque<std::pair<OnceClosure, TimeTicks>> Detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    pump_ = nullptr;
    return std::move(queue_);
  }

  bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }

 private:
  std::mutex mutex_;
  MessagePump* pump_;
  std::deque<std::pair<OnceClosure, TimeTicks>> queue_;
  const std::thread::id owner_;
};

namespace {
class LoopTaskRunner : public TaskRunner {
 public:
  explicit LoopTaskRunner(std::shared_ptr<IncomingTaskQueue> queue) : queue_(std::move(queue)) {}
  bool PostDelayedTask(OnceClosure task, TimeDelta delay) override {
    return queue_->Add(std::move(task), delay);
  }
  bool BelongsToCurrentThread() const override { return queue_->OnOwnerThread(); }

 private:
  std::shared_ptr<IncomingTaskQueue> queue_;
};
}  // namespace

}  // namespace internal

namespace {
std::unique_ptr<MessagePump> CreatePump(MessageLoop::Type type) {
  switch (type) {
    case MessageLoop::Type::kIO:
      return std::make_unique<MessagePumpForIO>();
    case MessageLoop::Type::kUI:
      return MessagePump::CreateUIPump();
    case MessageLoop::Type::kDefault:
      break;
  }
  return std::make_unique<MessagePumpDefault>();
}
}  // namespace

MessageLoop::MessageLoop(Type type) : MessageLoop(type, CreatePump(type)) {}

MessageLoop::MessageLoop(Type type, std::unique_ptr<MessagePump> pump)
    : type_(type), pump_(std::move(pump)) {
  CHECK(!g_current_loop) << "a thread has at most one message loop";
  incoming_ = std::make_shared<internal::IncomingTaskQueue>(pump_.get());
  task_runner_ = std::make_shared<internal::LoopTaskRunner>(incoming_);
  g_current_loop = this;
}

MessageLoop::~MessageLoop() {
  CHECK(g_current_loop == this) << "a message loop is destroyed on its own thread";
  // Tasks destroyed here may post (their captured objects' destructors);
  // those posts fail cleanly because the inbox is already detached.
  auto leftovers = incoming_->Detach();
  leftovers.clear();
  work_queue_.clear();
  delayed_heap_.clear();
  g_current_loop = nullptr;
}

MessageLoop* MessageLoop::current() {
  return g_current_loop;
}

void MessageLoop::Run() {
  CHECK(!running_) << "nested message loops are not supported";
  running_ = true;
  pump_->Run(this);
  running_ = false;
  quit_ = false;
  quit_when_idle_ = false;
}

void MessageLoop::RunUntilIdle() {
  quit_when_idle_ = true;
  Run();
}

void MessageLoop::Quit() {
  quit_ = true;
  pump_->Quit();
}

void MessageLoop::QuitWhenIdle() {
  quit_when_idle_ = true;
  pump_->ScheduleWork();
}

OnceClosure MessageLoop::QuitClosure() {
  std::shared_ptr<TaskRunner> runner = task_runner_;
  return [runner] { runner->PostTask([] { MessageLoop::current()->Quit(); }); };
}

MessagePumpForIO* CurrentIOPump() {
  MessageLoop* loop = g_current_loop;
  CHECK(loop && loop->type() == MessageLoop::Type::kIO) << "I/O is driven on IO loops only";
  // An IO loop always makes its own pump (the constructor that takes one is
  // for default and UI loops in tests and toolkits).
  return static_cast<MessagePumpForIO*>(loop->pump());
}

void MessageLoop::ReloadWorkQueue() {
  std::deque<std::pair<OnceClosure, TimeTicks>> incoming;
  incoming_->TakeAll(&incoming);
  for (auto& [task, run_time] : incoming) {
    if (run_time == TimeTicks()) {
      work_queue_.push_back({std::move(task), run_time, next_sequence_++});
    } else {
      delayed_heap_.push_back({std::move(task), run_time, next_sequence_++});
      std::push_heap(delayed_heap_.begin(), delayed_heap_.end(), LaterFirst());
    }
  }
}

TimeTicks MessageLoop::DoWork() {
  ReloadWorkQueue();
  int budget = kMaxTasksPerBatch;
  TimeTicks now = NowTicks();
  while (!quit_ && budget > 0 && !delayed_heap_.empty() && delayed_heap_.front().run_time <= now) {
    std::pop_heap(delayed_heap_.begin(), delayed_heap_.end(), LaterFirst());
    OnceClosure task = std::move(delayed_heap_.back().task);
    delayed_heap_.pop_back();
    std::move(task).Run();
    --budget;
  }
  while (!quit_ && budget > 0 && !work_queue_.empty()) {
    OnceClosure task = std::move(work_queue_.front().task);
    work_queue_.pop_front();
    std::move(task).Run();
    --budget;
  }
  if (!work_queue_.empty())
    return TimeTicks();
  if (delayed_heap_.empty())
    return TimeTicks::max();
  return delayed_heap_.front().run_time;
}

bool MessageLoop::DoIdleWork() {
  return quit_when_idle_;
}

}  // namespace base
