// Timer slack of the calling thread: how late the system may fire its
// timers to save power. A backgrounded worker allows the most.
#ifndef PLATFORM_TIMER_SLACK_H_
#define PLATFORM_TIMER_SLACK_H_

namespace platform {

// Maximum slack when `maximum`, else the system default.
void SetCurrentThreadTimerSlack(bool maximum);

}  // namespace platform

#endif  // PLATFORM_TIMER_SLACK_H_
