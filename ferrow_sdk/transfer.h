// Transfer: one HTTP(S) request for one file or part, on an easy handle that
// the job's multi handle drives (connections are pooled by the multi handle
// and reused, HTTP/2 streams share one connection when the server offers
// it). A transfer continues where its FileSink stands with a Range request;
// it checks the status and Content-Range of the answer before a byte is
// written, restarts the file when a server ignores the range, never writes
// an error body, and stops at the expected length. Received bytes are
// charged to the shared RateLimiter; while it is in debt the transfer pauses
// (libcurl keeps the chunk it offered) and the job resumes it later.
//
// Job thread only (libcurl calls the callbacks from curl_multi_perform).
#ifndef FERROW_SDK_TRANSFER_H_
#define FERROW_SDK_TRANSFER_H_

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "ferrow_sdk/transfer_planner.h"

namespace ferrow_sdk {

class FileSink;
class RateLimiter;

class Transfer {
 public:
  using Clock = std::chrono::steady_clock;

  // Job-wide counters and controls the callbacks use; owned by the job.
  struct Shared {
    RateLimiter* limiter = nullptr;
    const std::atomic<bool>* stop = nullptr;
    int64_t network_bytes = 0;       // received by this job
    int64_t done_bytes = 0;          // in place or written (progress)
    Clock::time_point throttle_end;  // the last time the job waited for the limiter
    std::chrono::milliseconds stall_timeout{30000};
  };

  struct Target {
    std::string url;
    std::string label;   // the file path used in error texts
    bool part = false;   // bytes [offset, offset + length) of a longer file
    int64_t offset = 0;  // first byte of the file this sink holds ("first" of a part)
    int64_t length = 0;  // bytes expected from `offset` on
  };

  struct Outcome {
    bool complete = false;
    TransferPlanner::Failure failure = TransferPlanner::Failure::kTransient;
    bool restart = false;  // the next attempt must start from the first byte
    // The server's certificate was refused: every file of the job would be.
    bool peer_refused = false;
    std::string error;  // the cause, without the file name
  };

  Transfer(CURL* easy, Target target, FileSink* sink, Shared* shared);
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;
  ~Transfer();

  // Sets the handle up for a request from the sink's current position.
  bool Prepare(std::string* error);
  CURL* easy() const { return easy_; }

  // Judges the ended request.
  Outcome Finish(CURLcode code);
  // For the stall rule: the last time bytes arrived (or the start).
  Clock::time_point last_activity() const { return last_activity_; }
  int64_t received() const { return received_; }
  // Paused for the speed limit; Resume() hands the kept chunk over again.
  bool paused() const { return paused_; }
  void Resume();

 private:
  static size_t OnData(char* data, size_t size, size_t count, void* self);
  static size_t OnHeader(char* data, size_t size, size_t count, void* self);
  size_t HandleData(const char* data, size_t size);
  void HandleHeader(const char* data, size_t size);
  // Called at the first body byte; false aborts the request.
  bool BeginBody();

  CURL* const easy_;
  const Target target_;
  FileSink* const sink_;
  Shared* const shared_;

  int64_t requested_from_ = 0;  // sink position when the request started
  int64_t skip_ = 0;            // bytes to drop before the wanted range
  bool body_started_ = false;
  bool complete_early_ = false;  // got every wanted byte of a longer body
  bool overflow_ = false;
  bool disk_failed_ = false;
  bool paused_ = false;
  std::string body_error_;
  bool body_error_restart_ = false;
  long status_ = 0;
  int64_t range_start_ = -1;  // from Content-Range of the current response
  int64_t received_ = 0;
  Clock::time_point last_activity_;
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_TRANSFER_H_
