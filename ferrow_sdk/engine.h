// Engine: the process-wide state behind the two exported functions: the
// host's callbacks, the shared speed limit, the engine log, and the one
// DownloadJob that runs at a time. A new "download" replaces the running
// job; "downloadqueueclear" and "downloadcancel" stop it, and once they
// return no callback of that job runs any more (unless they are called from
// one of its own callbacks, which cannot wait for itself).
//
// Any thread. Created on first use and never destroyed: engine threads may
// still run while the host process exits.
#ifndef FERROW_SDK_ENGINE_H_
#define FERROW_SDK_ENGINE_H_

#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "ferrow_sdk/engine_log.h"
#include "ferrow_sdk/ferrow_sdk.h"
#include "ferrow_sdk/progress_reporter.h"
#include "ferrow_sdk/rate_limiter.h"

namespace ferrow_sdk {

class DownloadJob;
struct Command;

class Engine {
 public:
  // Environment variable that shortens the no-data rule (milliseconds), for
  // tests that cannot wait 30 seconds.
  static constexpr char kStallTimeoutVariable[] = "QV_FERROW_STALL_TIMEOUT_MS";
  static constexpr std::chrono::milliseconds kDefaultStallTimeout{30000};
  // The time a file may go without progress before it fails comes from
  // net::RetryBudget::BudgetFromEnvironment.

  static Engine* Get();

  // ferrowExtendFunc: 0 when the command was taken, -1 when unreadable.
  int Execute(std::string_view text);
  void SetCallbacks(FerrowDownloadCallback on_progress, FerrowDownloadCallback on_finish);

 private:
  Engine();
  ~Engine() = delete;

  void StartJob(Command& command);
  // Takes the running job out and stops it; waits for it to end unless the
  // caller is that job's own thread.
  void StopJob();
  void ReapRetired();

  // Serialises commands from the host's threads; never taken by an engine
  // thread, so a job being joined cannot wait for it.
  std::mutex command_mutex_;
  // Guards job_ and retired_ (never held while waiting for a job).
  std::mutex mutex_;
  std::unique_ptr<DownloadJob> job_;
  std::vector<std::unique_ptr<DownloadJob>> retired_;

  CallbackSlots slots_;
  RateLimiter limiter_;
  EngineLog log_;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_ENGINE_H_
