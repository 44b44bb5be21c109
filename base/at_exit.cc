/*
 * Keeps a process-wide chain of managers, linked through next_manager_, whose top one holds the
 * callbacks. Both static methods act on whichever manager is on top, so a nested one receives all
 * registrations until its destructor puts the outer one back.
 */
#include "base/at_exit.h"

#include "base/logging.h"

namespace base {

namespace {
AtExitManager* g_top_manager = nullptr;
}  // namespace

AtExitManager::AtExitManager() : next_manager_(g_top_manager) {
  CHECK(!g_top_manager) << "one AtExitManager per process; tests use ShadowingAtExitManager";
  g_top_manager = this;
}

AtExitManager::AtExitManager(bool /*shadow*/) : next_manager_(g_top_manager) {
  g_top_manager = this;
}

AtExitManager::~AtExitManager() {
  CHECK(g_top_manager == this) << "AtExitManagers are destroyed in reverse order";
  // Runs before the pop, so callbacks registered by other callbacks still land in this manager and
  // are drained too.
  ProcessCallbacksNow();
  g_top_manager = next_manager_;
}

void AtExitManager::RegisterCallback(OnceClosure callback) {
  CHECK(g_top_manager) << "RegisterCallback without an AtExitManager";
  std::lock_guard<std::mutex> lock(g_top_manager->mutex_);
  g_top_manager->stack_.push_back(std::move(callback));
}

void AtExitManager::ProcessCallbacksNow() {
  CHECK(g_top_manager) << "ProcessCallbacksNow without an AtExitManager";
  for (;;) {
    OnceClosure callback;
    {
      // Callbacks may register more callbacks; take one at a time.
      std::lock_guard<std::mutex> lock(g_top_manager->mutex_);
      if (g_top_manager->stack_.empty())
        return;
      callback = std::move(g_top_manager->stack_.back());
      g_top_manager->stack_.pop_back();
    }
    // The lock is released by now; a callback that registers another takes the same non-recursive
    // mutex.
    std::move(callback).Run();
  }
}

}  // namespace base
