// The pump of loops that only run tasks: sleeps on a condition variable until
// work is scheduled or the next delayed task is due.
#ifndef BASE_MESSAGE_PUMP_DEFAULT_H_
#define BASE_MESSAGE_PUMP_DEFAULT_H_

#include <condition_variable>
#include <mutex>

#include "base/message_pump.h"

namespace base {

class MessagePumpDefault : public MessagePump {
 public:
  MessagePumpDefault() = default;
  MessagePumpDefault(const MessagePumpDefault&) = delete;
  MessagePumpDefault& operator=(const MessagePumpDefault&) = delete;

  void Run(Delegate* delegate) override;
  void Quit() override {}
  void ScheduleWork() override;

 private:
  // Consumes a pending ScheduleWork(); returns whether there was one.
  bool TakeScheduledWork();

  std::mutex mutex_;
  std::condition_variable cv_;
  bool work_scheduled_ = false;
};

}  // namespace base

#endif  // BASE_MESSAGE_PUMP_DEFAULT_H_
