// RestTimeEstimator: how many seconds a download still needs, from what it
// moved lately: the bytes still to come over the rate of the last kWindow
// (a sliding window of byte samples, so a burst or a stall a minute ago no
// longer counts). There is no estimate until the samples span kMinSpan and
// show bytes arriving; a download that went backwards (a new job, a file
// fetched again) or changed its total starts over.
//
//   RestTimeEstimator estimator;
//   std::optional<double> seconds = estimator.Update(now, bytes_done, total_bytes);
//
// Not thread-safe: EngineCallbacks serialises its use.
#ifndef FERROW_SRC_REST_TIME_ESTIMATOR_H_
#define FERROW_SRC_REST_TIME_ESTIMATOR_H_

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

class RestTimeEstimator {
 public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::chrono::seconds kWindow{5};
  static constexpr std::chrono::milliseconds kMinSpan{1000};

  // Adds the sample `bytes_done` of `total_bytes` at `now` (times never go
  // back). Returns the seconds left, or nullopt while there is no rate.
  std::optional<double> Update(Clock::time_point now, int64_t bytes_done, int64_t total_bytes);

 private:
  std::deque<std::pair<Clock::time_point, int64_t>> samples_;
  int64_t total_bytes_ = -1;
};

#endif  // FERROW_SRC_REST_TIME_ESTIMATOR_H_
