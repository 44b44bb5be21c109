// The progress line's rules, driven frame by frame as the window's timeline
// drives them.

#include "launcher/ui/progress_animator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Runs `frames` frame ticks, showing what the animator asks to show (as the
// window does). Returns the shown values of the steps that moved the bar.
std::vector<float> RunFrames(ProgressAnimator* a,
                             int frames,
                             std::vector<std::string>* texts = nullptr) {
  std::vector<float> moves;
  for (int i = 0; i < frames; ++i) {
    ProgressAnimator::Frame f = a->OnFrame();
    if (f.show) {
      // Without this feedback each step would start from the same shown value and propose the same
      // move again.
      a->set_shown(*f.show);
      moves.push_back(*f.show);
    }
    if (f.text && texts)
      texts->push_back(*f.text);
  }
  return moves;
}

// An ignored target gives no value, and the shown one then stays as it was.
void Show(ProgressAnimator* a, std::optional<float> x) {
  if (x)
    a->set_shown(*x);
}

TEST(ProgressAnimatorTest, SetProgressRules) {
  struct Case {
    const char* what;
    float shown_before;
    float target_before;
    float target;
    bool animate;
    std::optional<float> expected_show;
  } cases[] = {
      {"animated lower target is ignored", 0.5f, 0.5f, 0.4f, true, std::nullopt},
      {"without animation the bar moves back", 0.5f, 0.5f, 0.4f, false, 0.4f},
      {"animated step forward goes a tenth of the way", 0.2f, 0.2f, 0.6f, true, 0.24f},
      {"animated target 1.0 is shown at once", 0.2f, 0.2f, 1.0f, true, 1.0f},
      {"animated target below the shown value is shown", 0.7f, 0.3f, 0.5f, true, 0.5f},
      {"unanimated step forward is shown at once", 0.2f, 0.2f, 0.6f, false, 0.6f},
  };
  for (const Case& c : cases) {
    ProgressAnimator a;
    // The setup call is not animated, so it sets the earlier target unconditionally. set_shown()
    // then separates the shown value from it, which the row with 0.7 shown and a target of 0.3
    // needs: 0.5 is above the old target, so it is accepted, but below the shown value, so it is
    // returned whole.
    Show(&a, a.SetProgress(c.target_before, false, 0));
    a.set_shown(c.shown_before);
    std::optional<float> shown = a.SetProgress(c.target, c.animate, 0);
    ASSERT_EQ(c.expected_show.has_value(), shown.has_value()) << c.what;
    if (shown) {
      EXPECT_FLOAT_EQ(*c.expected_show, *shown) << c.what;
    }
    // An ignored call must also leave the old target in place.
    EXPECT_FLOAT_EQ(c.expected_show ? c.target : c.target_before, a.target()) << c.what;
  }
}

TEST(ProgressAnimatorTest, StepsRunOnEverySixthFrame) {
  ProgressAnimator a;
  for (int frame = 1; frame <= 18; ++frame)
    EXPECT_EQ(frame % 6 == 0, a.OnFrame().step) << "frame " << frame;
}

TEST(ProgressAnimatorTest, CreepCatchesUpByOnePercentOfTheDistance) {
  ProgressAnimator a;
  Show(&a, a.SetProgress(0.5f, false, 0));
  a.StartCreep(10);
  // The returned 0.9 is dropped on purpose; showing it would close the gap the creep is to work
  // on.
  a.SetProgress(0.9f, false, 0);  // target ahead, shown left behind
  a.set_shown(0.5f);
  // Twelve frames are two steps: 0.5 moves to 0.504, then by a hundredth of the remaining 0.396 to
  // 0.50796.
  std::vector<float> moves = RunFrames(&a, 12);
  ASSERT_EQ(2u, moves.size());
  EXPECT_FLOAT_EQ(0.5f + 0.4f * 0.01f, moves[0]);
  EXPECT_FLOAT_EQ(moves[0] + (0.9f - moves[0]) * 0.01f, moves[1]);
}

TEST(ProgressAnimatorTest, CreepPastTheTargetStopsAtTheLead) {
  ProgressAnimator a;
  Show(&a, a.SetProgress(0.5f, false, 0.001f));
  a.StartCreep(100);
  // These 20 steps are far fewer than the 1000 that StartCreep(100) allows, so it is the lead that
  // stops the bar, not the counter.
  std::vector<float> moves = RunFrames(&a, 6 * 20);
  // 0.0002 a step until the shown value reaches target + lead (five or six
  // steps, as float rounding falls), then no more.
  ASSERT_GE(moves.size(), 5u);
  ASSERT_LE(moves.size(), 6u);
  EXPECT_NEAR(0.5002f, moves[0], 1e-6);
  EXPECT_GE(moves.back(), 0.501f - 1e-6);
  // The upper bound allows one extra step, taken when rounding leaves the fifth just short of
  // 0.501.
  EXPECT_LT(moves.back(), 0.5012f + 1e-6);
  EXPECT_TRUE(RunFrames(&a, 6 * 20).empty());
}

TEST(ProgressAnimatorTest, CreepEndsAfterTenStepsPerUnitAndTheLastStepStillMoves) {
  ProgressAnimator a;
  // The lead of 0.5 puts the limit at 0.7, out of reach for eleven moves of 0.0002, so here the
  // counter ends the creep.
  Show(&a, a.SetProgress(0.2f, false, 0.5f));
  a.StartCreep(1);
  EXPECT_TRUE(a.creep_active());
  std::vector<float> moves = RunFrames(&a, 6 * 30);
  EXPECT_EQ(11u, moves.size());
  EXPECT_FALSE(a.creep_active());

  // The creep has already run out, so this checks that zero does not start a new one.
  a.StartCreep(0);
  EXPECT_FALSE(a.creep_active());
  EXPECT_TRUE(RunFrames(&a, 60).empty());
}

// A text comes due one step after its count, since the counter has to fall below zero: 3 ticks
// give step 4. Zero and negative counts never make it pending.
TEST(ProgressAnimatorTest, PendingTextComesDueAfterItsSteps) {
  struct Case {
    int ticks;
    int due_step;  // 0: never
  } cases[] = {{3, 4}, {1, 2}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) {
    ProgressAnimator a;
    a.SetTextLater(c.ticks, "later");
    std::vector<std::string> texts;
    int due = 0;
    // Stops at the first text, so `due` holds the step that delivered it, or stays 0 after ten
    // steps.
    for (int step = 1; step <= 10 && !due; ++step) {
      RunFrames(&a, 6, &texts);
      if (!texts.empty())
        due = step;
    }
    EXPECT_EQ(c.due_step, due) << "ticks " << c.ticks;
    if (due) {
      EXPECT_EQ("later", texts.front());
    }
    EXPECT_FALSE(a.text_pending());
  }
}

TEST(ProgressAnimatorTest, ANewDelayedTextReplacesTheOldOne) {
  ProgressAnimator a;
  a.SetTextLater(5, "first");
  // The negative count cancels as it replaces. "first" would have come due on step 6, well within
  // the ten steps run below.
  a.SetTextLater(-1, "");
  std::vector<std::string> texts;
  RunFrames(&a, 6 * 10, &texts);
  EXPECT_TRUE(texts.empty());
}

// In the range 0.5 to 1, a shown 0.5 lies halfway, at 0.75, and gives 75. An empty range at 0
// gives 0 for the 0.7 tried here. The halves and quarters used are exact in binary, so truncation
// cannot take one off the expected values.
TEST(ProgressAnimatorTest, BarValueMapsIntoTheRange) {
  struct Case {
    float from, to, x;
    int bar;
  } cases[] = {
      {0, 1, 1, 100}, {0, 1, 0.5f, 50}, {0, 0.5f, 1, 50}, {0.5f, 1, 0.5f, 75}, {0, 0, 0.7f, 0},
  };
  for (const Case& c : cases) {
    ProgressAnimator a;
    a.SetRange(c.from, c.to);
    EXPECT_EQ(c.bar, a.BarValue(c.x)) << c.from << ".." << c.to << " at " << c.x;
  }
}

}  // namespace
