// ProgressReporter: everything the engine tells its host goes through here,
// as the JSON texts of the two callbacks: phase markers, local-check and
// download progress (each at most 10 times a second), one report per file,
// and the end of the job. The download speed is the network byte count over
// the last few seconds, so the figure shown to the player does not jump.
//
// Job thread only: the host's callbacks are therefore never called
// concurrently, and never from inside ferrowExtendFunc.
#ifndef FERROW_SDK_PROGRESS_REPORTER_H_
#define FERROW_SDK_PROGRESS_REPORTER_H_

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "ferrow_sdk/ferrow_sdk.h"

namespace ferrow_sdk {

// The host's two callbacks; set by setFerrowDownloadCallback at any time.
struct CallbackSlots {
  std::atomic<FerrowDownloadCallback> on_progress{nullptr};
  std::atomic<FerrowDownloadCallback> on_finish{nullptr};
};

class ProgressReporter {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr char kLocalCheck[] = "__DOWNLOAD_LOCAL_CHECK__";
  static constexpr char kRequestStart[] = "__DOWNLOAD_REQUEST_START__";
  static constexpr char kEnd[] = "__DOWNLOAD_END__";
  static constexpr std::chrono::milliseconds kMinInterval{100};
  static constexpr std::chrono::seconds kSpeedWindow{3};

  // Once `stop` is set nothing more is reported: a stopped job is silent
  // even before its thread has wound down.
  ProgressReporter(const CallbackSlots* slots, const std::atomic<bool>* stop);

  void Marker(const char* name);
  // Local-check progress ("via":"disk"), dropped when the last one was less
  // than the interval ago (a phase marker follows the last one anyway).
  void DiskProgress(int64_t bytes, int64_t size);
  // Download progress: `done` of `total` bytes in place, `network_bytes`
  // received so far by this job (for the speed).
  void Progress(int64_t done, int64_t total, int64_t network_bytes, bool final);
  void FileDone(const std::string& file_path, int64_t size);
  void FileFailed(const std::string& file_path,
                  int64_t size,
                  int64_t bytes,
                  const std::string& error);
  void End(bool finished, const std::string& error);

  int64_t speed() const { return speed_; }

 private:
  void Emit(bool progress, const std::string& json);
  bool Due(Clock::time_point* last, bool final);
  int64_t UpdateSpeed(Clock::time_point now, int64_t network_bytes);

  const CallbackSlots* const slots_;
  const std::atomic<bool>* const stop_;
  const Clock::time_point start_;
  Clock::time_point last_progress_;
  Clock::time_point last_disk_;
  std::deque<std::pair<Clock::time_point, int64_t>> samples_;
  int64_t speed_ = 0;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_PROGRESS_REPORTER_H_
