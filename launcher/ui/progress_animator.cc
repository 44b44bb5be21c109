/*
 * Turns progress targets into small moves of a shown value. SetProgress() and OnFrame() only
 * propose a value; the next move is computed from what the caller last gave to set_shown(), so
 * proposals must be fed back for the bar to advance.
 */
#include "launcher/ui/progress_animator.h"

#include <algorithm>
#include <utility>

std::optional<float> ProgressAnimator::SetProgress(float target, bool animate, float lead) {
  if (animate && target < target_)
    return std::nullopt;
  target_ = target;
  lead_ = lead;
  if (animate && target > shown_ && target < 1.0f)
    return std::min(target, shown_ + (target - shown_) * 0.1f);
  return target;
}

void ProgressAnimator::SetRange(float from, float to) {
  range_from_ = from;
  range_to_ = to;
}

void ProgressAnimator::StartCreep(int n) {
  // With n = 1 the counter starts at 10 and drops below zero on the eleventh step, which still
  // moves.
  creep_counter_ = n * 10;
  creep_active_ = n > 0;
}

void ProgressAnimator::SetTextLater(int ticks, std::string text) {
  pending_text_ = std::move(text);
  text_counter_ = ticks;
  text_active_ = ticks > 0;
}

ProgressAnimator::Frame ProgressAnimator::OnFrame() {
  Frame frame;
  if (++frame_counter_ < kFramesPerStep)
    return frame;
  frame_counter_ = 0;
  frame.step = true;

  if (creep_active_) {
    // The step that ends the creep still moves the bar.
    if (--creep_counter_ < 0)
      creep_active_ = false;
    // Behind the target a step covers a hundredth of the gap; from the target on it is a fixed
    // amount, until the lead or 1.0 is reached.
    if (target_ > shown_)
      frame.show = std::min(target_, shown_ + (target_ - shown_) * 0.01f);
    else if (shown_ < 1.0f && shown_ < target_ + lead_)
      frame.show = shown_ + 0.0002f;
  }
  if (text_active_ && --text_counter_ < 0) {
    frame.text = pending_text_;
    text_active_ = false;
  }
  return frame;
}

int ProgressAnimator::BarValue(float x) const {
  return static_cast<int>(((range_to_ - range_from_) * x + range_from_) * 100);
}
