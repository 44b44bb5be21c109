// TimelineHandler: receives the frame ticks of a host window's timeline
// (HostWindow::RegisterTimelineHandler), every 10 ms while the window is not
// minimised.
#ifndef UIKIT_TIMELINE_HANDLER_H_
#define UIKIT_TIMELINE_HANDLER_H_

namespace uikit {

class TimelineHandler {
 public:
  virtual void OnNextFrame() = 0;

 protected:
  virtual ~TimelineHandler() = default;
};

}  // namespace uikit

#endif  // UIKIT_TIMELINE_HANDLER_H_
