// AtExitManager: the process's list of clean-up callbacks. The entry point
// creates one on its stack; callbacks registered while it exists run, last
// registered first, when it is destroyed.
//
//   int main() {
//     base::AtExitManager exit_manager;
//     ...
//     base::AtExitManager::RegisterCallback([] { toolkit.Shutdown(); });
//   }
//
// Tests may create a nested ("shadow") manager that hides the outer one for
// its lifetime.
#ifndef BASE_AT_EXIT_H_
#define BASE_AT_EXIT_H_

#include <mutex>
#include <vector>

#include "base/callback.h"

namespace base {

class AtExitManager {
 public:
  AtExitManager();
  AtExitManager(const AtExitManager&) = delete;
  AtExitManager& operator=(const AtExitManager&) = delete;
  ~AtExitManager();

  // Needs a live manager (fatal otherwise). Callable from any thread.
  static void RegisterCallback(OnceClosure callback);
  // Runs the callbacks now (last registered first) and empties the list.
  static void ProcessCallbacksNow();

 protected:
  // A manager that stands in for the outer one while it exists (tests).
  explicit AtExitManager(bool shadow);

 private:
  std::mutex mutex_;
  std::vector<OnceClosure> stack_;
  AtExitManager* next_manager_;
};

// Test helper: a nested manager.
class ShadowingAtExitManager : public AtExitManager {
 public:
  ShadowingAtExitManager() : AtExitManager(true) {}
};

}  // namespace base

#endif  // BASE_AT_EXIT_H_
