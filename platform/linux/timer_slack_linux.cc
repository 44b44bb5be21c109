#include "platform/timer_slack.h"

#include <sys/prctl.h>

namespace platform {

void SetCurrentThreadTimerSlack(bool maximum) {
  // 50 ms: the slack the original platform used for background timers; 0
  // restores the thread's default.
  constexpr unsigned long kMaximumSlackNs = 50UL * 1000 * 1000;
  prctl(PR_SET_TIMERSLACK, maximum ? kMaximumSlackNs : 0UL, 0, 0, 0);
}

}  // namespace platform
