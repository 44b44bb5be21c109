/*
 * Checks that weak pointers follow the owner's lifetime, both when read directly and through a
 * bound closure.
 */
#include "base/weak_ptr.h"

#include <gtest/gtest.h>

namespace base {
namespace {

struct Target {
  void Add(int value) { sum += value; }
  int sum = 0;
  WeakPtrFactory<Target> weak_factory{this};
};

TEST(WeakPtrTest, TurnsNullWhenOwnerGoes) {
  WeakPtr<Target> weak;
  {
    Target target;
    weak = target.weak_factory.GetWeakPtr();
    EXPECT_EQ(&target, weak.get());
  }
  EXPECT_EQ(nullptr, weak.get());
  EXPECT_FALSE(weak);
}

TEST(WeakPtrTest, BoundCallRunsOnlyWhileTargetLives) {
  auto target = std::make_unique<Target>();
  OnceClosure live = BindOnceWeak(target->weak_factory.GetWeakPtr(), &Target::Add, 5);
  // Bound while the target lives but run after its end; the weak pointer is tested at run time,
  // not at binding.
  OnceClosure late = BindOnceWeak(target->weak_factory.GetWeakPtr(), &Target::Add, 7);
  std::move(live).Run();
  EXPECT_EQ(5, target->sum);
  target.reset();
  std::move(late).Run();  // dropped, not a use-after-free (checked under ASan)
}

TEST(WeakPtrTest, InvalidateThenHandOutAgain) {
  Target target;
  WeakPtr<Target> old = target.weak_factory.GetWeakPtr();
  target.weak_factory.InvalidateWeakPtrs();
  // The old pointer keeps the lowered flag, while the next GetWeakPtr() makes a new one, so the
  // old one stays null.
  EXPECT_FALSE(old);
  EXPECT_TRUE(target.weak_factory.GetWeakPtr());
}

}  // namespace
}  // namespace base
