// TaskbarProgress: the progress shown on the window's taskbar button. The
// main window creates it with the first bar value below 100 and drops it at
// 100, which returns the button to showing no progress.
//
// Linux desktops offer no taskbar progress to a plain window, so here it
// only keeps the value it would show; the window's bar is the progress.
//
// Thread: UI thread. Owned by the main window.
#ifndef LAUNCHER_UI_TASKBAR_PROGRESS_H_
#define LAUNCHER_UI_TASKBAR_PROGRESS_H_

class TaskbarProgress {
 public:
  // Value `value` of 100, state "normal".
  void SetValue(int value) { value_ = value; }
  int value() const { return value_; }

 private:
  int value_ = 0;
};

#endif  // LAUNCHER_UI_TASKBAR_PROGRESS_H_
