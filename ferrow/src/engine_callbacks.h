// EngineCallbacks: turns the engine's reports into the launcher's progress,
// output and finish messages (see ferrow_sdk/ferrow_sdk.h for the reports).
//
// on_progress computes the speed in whole MiB/s (to the nearest, and at
// least 1 while bytes arrive) and the remaining seconds (RestTimeEstimator:
// the bytes to come over the rate of the last few seconds; 0, which the
// launcher shows as no estimate, until there is a rate), traces it and sends
// a progress message; on_finish
// sends the phase markers, local-check progress, one finish message per
// file and one for the whole job. Reports go through the reporting
// interface of DownloadState; without one (before the first task, after a
// stop) nothing is sent, but the traces are still written.
//
// Traces: every on_finish text and every progress milestone to the worker
// log; progress and information lines to standard output; errors to
// standard error.
//
// Thread: the engine's callback threads (one at a time). The process-wide
// instance lives for the whole process: the engine may report at any time.
#ifndef FERROW_SRC_ENGINE_CALLBACKS_H_
#define FERROW_SRC_ENGINE_CALLBACKS_H_

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string_view>

#include "ferrow/src/rest_time_estimator.h"

class DownloadState;

class EngineCallbacks {
 public:
  using Clock = std::function<RestTimeEstimator::Clock::time_point()>;

  // Borrows `state`, which must outlive this object; `clock` times the
  // progress reports.
  explicit EngineCallbacks(DownloadState& state, Clock clock = &RestTimeEstimator::Clock::now);
  EngineCallbacks(const EngineCallbacks&) = delete;
  EngineCallbacks& operator=(const EngineCallbacks&) = delete;

  // The worker's own, reporting through DownloadState::ForProcess().
  static EngineCallbacks& ForProcess();

  void OnProgress(std::string_view json);
  void OnFinish(std::string_view json);

  // The speed the player reads, in whole MiB/s: to the nearest, and never 0
  // while bytes arrive.
  static int SpeedMb(int32_t bytes_per_second);
  // Remaining seconds of the local check at fraction `done`.
  static int LocalCheckRestSeconds(double done);

 private:
  // Fixed by the first report of the process: first speed / 500 + 500 MiB/s.
  float SpeedCap(int first_speed_mb);

  DownloadState& state_;
  const Clock clock_;
  std::mutex estimator_mutex_;
  RestTimeEstimator estimator_;  // guarded by estimator_mutex_
  std::atomic<float> last_logged_progress_{0.0f};
  std::once_flag speed_cap_once_;
  float speed_cap_ = 0;
};

// The functions registered with setFerrowDownloadCallback: they hand the
// text to EngineCallbacks::ForProcess().
extern "C" {
void QvFerrowOnProgress(const char* json);
void QvFerrowOnFinish(const char* json);
}

#endif  // FERROW_SRC_ENGINE_CALLBACKS_H_
