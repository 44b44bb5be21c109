// ProgressAnimator: the numbers behind the main window's progress line. The
// download tasks set targets; the window's frame timeline (every 10 ms)
// moves the shown value towards them in small steps, so the bar glides
// instead of jumping, and keeps creeping forward a little while a long step
// (a patch being applied) reports nothing.
//
//   if (std::optional<float> x = animator.SetProgress(0.4f, true, 0.05f))
//     Show(*x);
//   ...every frame tick:
//   ProgressAnimator::Frame frame = animator.OnFrame();
//   if (frame.step) { if (frame.show) Show(*frame.show); if (frame.text) ... }
//
// The caller records what it showed with set_shown(); BarValue() maps a
// shown value into the current range as a bar position of 0..100.
//
// Thread: the UI thread; a plain value type.
#ifndef LAUNCHER_UI_PROGRESS_ANIMATOR_H_
#define LAUNCHER_UI_PROGRESS_ANIMATOR_H_

#include <optional>
#include <string>

class ProgressAnimator {
 public:
  // Frame ticks per animation step (about every 60 ms).
  static constexpr int kFramesPerStep = 6;

  struct Frame {
    // True on every kFramesPerStep-th frame: the step ran and the task
    // manager's own tick is due.
    bool step = false;
    // A new value to show.
    std::optional<float> show;
    // A delayed text that is due now.
    std::optional<std::string> text;
  };

  // A new target. An animated target below the current one is ignored (the
  // bar only moves forward while animated updates arrive); otherwise the
  // value to show now is returned: a tenth of the way for an animated move
  // forward below 1.0, the target itself for everything else.
  std::optional<float> SetProgress(float target, bool animate, float lead);
  void SetRange(float from, float to);
  // Keeps moving for `n` × 10 steps; n ≤ 0 stops creeping.
  void StartCreep(int n);
  // Shows `text` after `ticks` steps; ticks ≤ 0 cancels a pending text.
  void SetTextLater(int ticks, std::string text);
  Frame OnFrame();

  // The bar position for shown value `x` in the current range, truncated.
  int BarValue(float x) const;

  void set_shown(float x) { shown_ = x; }
  float shown() const { return shown_; }
  float target() const { return target_; }
  bool creep_active() const { return creep_active_; }
  bool text_pending() const { return text_active_; }

 private:
  float target_ = 0;
  float shown_ = 0;
  float range_from_ = 0;
  float range_to_ = 0;
  float lead_ = 0;
  bool creep_active_ = false;
  int creep_counter_ = 0;
  std::string pending_text_;
  bool text_active_ = false;
  int text_counter_ = 0;
  int frame_counter_ = 0;
};

#endif  // LAUNCHER_UI_PROGRESS_ANIMATOR_H_
