// MessagePump: what a MessageLoop waits on between tasks. The default pump
// sleeps on a condition variable, the IO pump on epoll (so it also reports
// file-descriptor readiness), and the UI pump is whatever the window toolkit
// registers (it runs our tasks from inside the toolkit's own event loop).
#ifndef BASE_MESSAGE_PUMP_H_
#define BASE_MESSAGE_PUMP_H_

#include <memory>

#include "base/time.h"

namespace base {

class MessagePump {
 public:
  class Delegate {
   public:
    virtual ~Delegate() = default;
    // Runs a bounded batch of due tasks. Returns when work is next due: a time
    // not after now means "more is ready", TimeTicks::max() "nothing queued".
    virtual TimeTicks DoWork() = 0;
    // Called when nothing is due. Returns true when the loop should stop
    // because it was asked to quit once idle.
    virtual bool DoIdleWork() = 0;
    // True once the current Run() has been asked to end.
    virtual bool ShouldQuit() const = 0;
  };

  using Factory = std::unique_ptr<MessagePump> (*)();

  virtual ~MessagePump() = default;

  // Calls the delegate until it asks to quit. Runs on the loop's thread.
  virtual void Run(Delegate* delegate) = 0;
  // Makes Run() return soon; the delegate already reports ShouldQuit().
  // Called on the loop's thread.
  virtual void Quit() = 0;
  // Wakes the pump so it calls DoWork() soon. Safe from any thread.
  virtual void ScheduleWork() = 0;

  // The toolkit installs its pump here before the UI loop is created; until
  // then UI loops use the default pump.
  static void SetUIPumpFactory(Factory factory);
  static std::unique_ptr<MessagePump> CreateUIPump();
};

}  // namespace base

#endif  // BASE_MESSAGE_PUMP_H_
