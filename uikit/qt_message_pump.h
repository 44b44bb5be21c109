// QtMessagePump: the pump of the UI message loop. It runs our posted tasks
// from inside Qt's event loop, so windows, Qt timers and our tasks share the
// UI thread:
//
//   uikit::QtMessagePump::Install();      // before the UI loop is created
//   base::MessageLoop ui_loop(base::MessageLoop::Type::kUI);
//   uikit::Application app("LAUNCHER_HOST");
//   ...
//   ui_loop.Run();                        // a QEventLoop until Quit()
//
// Immediate work is picked up through a posted Qt event (ScheduleWork, safe
// from any thread) or a zero timer; delayed work through a precise Qt timer
// armed for the next due task.
//
// Tasks do not nest: while a task runs a nested Qt loop (a modal box opened
// from a task), the tasks that arrive meanwhile wait until it returns, so no
// task can delete what the running one still uses. Qt's own events (input,
// painting, the frame timeline) go on in the nested loop. A modal loop that
// Qt input started (a box opened from a click) runs tasks as usual.
//
// Thread: the UI thread, except ScheduleWork(). Run() needs the Qt
// application object (uikit::Application) to exist.
#ifndef UIKIT_QT_MESSAGE_PUMP_H_
#define UIKIT_QT_MESSAGE_PUMP_H_

#include <atomic>
#include <memory>

#include "base/message_pump.h"

class QEventLoop;

namespace uikit {

class QtMessagePump : public base::MessagePump {
 public:
  QtMessagePump();
  QtMessagePump(const QtMessagePump&) = delete;
  QtMessagePump& operator=(const QtMessagePump&) = delete;
  ~QtMessagePump() override;

  // Makes every UI message loop created from now on use this pump.
  static void Install();

  // base::MessagePump:
  void Run(Delegate* delegate) override;
  void Quit() override;
  void ScheduleWork() override;

 private:
  class Receiver;

  // Runs a batch of tasks and arranges for the next call.
  void HandleWork();
  void ArmTimer(base::TimeTicks next);

  // Owns the Qt objects (event receiver and timer); lives on the UI thread.
  std::unique_ptr<Receiver> receiver_;
  // Set while a work event is queued in Qt, so posts from many threads
  // queue one event between two batches.
  std::atomic<bool> work_event_pending_{false};
  Delegate* delegate_ = nullptr;
  QEventLoop* event_loop_ = nullptr;
  // HandleWork() is on the stack (a task is running).
  bool in_work_ = false;
  // Work arrived while a task ran a nested loop; picked up once it returns.
  bool deferred_work_ = false;
};

}  // namespace uikit

#endif  // UIKIT_QT_MESSAGE_PUMP_H_
