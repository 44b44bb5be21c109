// DownloadJob: one "download" command from start to end, on its own thread:
//   1. resolve every entry's target below the root (PathGuard); refused
//      entries fail without touching the disk;
//   2. local check: "__DOWNLOAD_LOCAL_CHECK__", hash what is already there
//      (LocalChecker); files whose md5 matches are done;
//   3. "__DOWNLOAD_REQUEST_START__", then fetch the rest over at most
//      "threadnum" transfers at once (Transfer on a curl multi handle),
//      writing and hashing on the disk threads (FileSink), retrying as the
//      TransferPlanner says (network trouble until a file has not moved for
//      the retry budget), reporting through the ProgressReporter;
//   4. the game's file system flushed (the host may record the job as done
//      the moment it hears of it), then "__DOWNLOAD_END__": finished, or the
//      failed files and their causes.
// Stop() ends the job within a fraction of a second, keeps partial files for
// the next job to resume and reports nothing more.
//
// Created and stopped by the Engine (any thread); everything else runs on
// the job's thread. The job borrows the callbacks and the rate limiter,
// which outlive it.
#ifndef FERROW_SDK_DOWNLOAD_JOB_H_
#define FERROW_SDK_DOWNLOAD_JOB_H_

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ferrow_sdk/command_reader.h"
#include "ferrow_sdk/file_sink.h"
#include "ferrow_sdk/md5_hasher.h"
#include "ferrow_sdk/transfer.h"
#include "ferrow_sdk/transfer_planner.h"

namespace ferrow_sdk {

class BufferPool;
class ConnectionTuner;
class ProgressReporter;
class RateLimiter;
class WorkerPool;
struct CallbackSlots;

class DownloadJob {
 public:
  struct Settings {
    std::filesystem::path temp_dir;  // the launcher directory's "temp_download"
    std::chrono::milliseconds stall_timeout{30000};
    // How long a file may go without progress before it fails.
    std::chrono::milliseconds retry_budget = net::RetryBudget::kDefaultNoProgressBudget;
  };

  DownloadJob(DownloadCommand command,
              Settings settings,
              const CallbackSlots* slots,
              RateLimiter* limiter);
  DownloadJob(const DownloadJob&) = delete;
  DownloadJob& operator=(const DownloadJob&) = delete;
  // Stops and joins (unless called on the job's own thread; see Engine).
  ~DownloadJob();

  void Start();
  // Asks the job to end; returns at once. Any thread.
  void Stop();
  // Waits for the job's thread to end.
  void Join();
  bool OnJobThread() const;
  // The caller is the thread of some job (a host callback calling back in).
  static bool OnAnyJobThread();
  // Wakes the transfer loop (a new speed limit, a stop).
  void Wake();

 private:
  enum class State { kWaiting, kActive, kVerifying, kDone, kFailed };

  struct Item {
    DownloadEntry entry;
    // Kept as plain text: a filesystem::path holds a list of its
    // components, which for a game of many files costs more than the list.
    std::string target;
    bool present = false;  // something was at `target` when the job started
    State state = State::kWaiting;
    std::string error;
    std::shared_ptr<FileSink> sink;
    // The furthest the file has got in this job: an attempt that does not
    // pass it made no progress, however many bytes it received.
    int64_t best_position = 0;
    bool resume = false;
    int64_t resume_bytes = 0;
    std::unique_ptr<Md5Hasher> resume_state;
    std::vector<size_t> duplicates;  // identical entries reported with this one
    int group = -1;                  // parts of one file
  };

  struct Group {
    std::string target;
    size_t remaining = 0;
    bool failed = false;
    std::vector<std::pair<int64_t, int64_t>> ranges;
  };

  struct Active {
    std::unique_ptr<Transfer> transfer;
    size_t index;
  };

  struct SinkResult {
    size_t index;
    FileSink::Result result;
  };

  void Run();
  // Where a whole file is written until it is verified; derived from the
  // target and the expected md5, so a later job finds the same file.
  std::string TempPath(const Item& item) const;
  std::string Url(const Item& item) const;
  bool Prepare();
  bool RunLocalCheck();
  void RunTransfers();
  // How many transfers may run at once: one per connection, more once the
  // server has shown that it multiplexes.
  size_t MaxActive() const;
  // Opens up to `connections` connections from now on.
  void UseConnections(int connections);
  // Caps the streams of one connection at an even share of the transfers.
  void SpreadStreams();
  void StartTransfer(size_t index);
  void OnTransferDone(CURLMsg* message);
  void HandleSinkResults();
  void CheckStalls();
  // Sleeps while the speed limit is in debt (waking for a stop or a new
  // limit), then resumes the transfers it paused.
  void WaitForBudget();
  void Verify(size_t index);
  void Succeed(size_t index);
  void Fail(size_t index, const std::string& cause);
  void RetryOrFail(size_t index,
                   TransferPlanner::Failure failure,
                   bool progress,
                   const std::string& cause);
  void FinishGroupMember(size_t index, bool ok);
  CURL* TakeEasy();
  void ReturnEasy(CURL* easy);
  void ShutDownTransfers();
  // Flushes the file system holding the root; an error text when that fails.
  std::string SyncRoot() const;
  std::string EndError() const;
  std::string FileErrors() const;

  // Its entries move into items_ when the job starts.
  DownloadCommand command_;
  const Settings settings_;
  const CallbackSlots* const slots_;
  RateLimiter* const limiter_;
  std::atomic<bool> stop_{false};

  std::thread thread_;
  std::thread::id thread_id_;
  // The multi handle, created on the job thread; Wake() may use it from
  // another thread while it exists.
  std::mutex multi_mutex_;
  CURLM* multi_ = nullptr;
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  // A curl_multi_wakeup() was sent that curl_multi_poll() has not returned
  // for yet.
  std::atomic<bool> poll_wake_pending_{false};

  // Outlives every FileSink, which may hold one of its buffers.
  std::unique_ptr<BufferPool> buffers_;

  // Job thread.
  std::vector<Item> items_;
  std::vector<Group> groups_;
  std::vector<size_t> failed_;
  std::string failed_sync_;
  int64_t total_bytes_ = 0;
  Transfer::Shared shared_;
  std::unique_ptr<ProgressReporter> reporter_;
  std::unique_ptr<TransferPlanner> planner_;
  std::vector<Active> active_;
  std::vector<CURL*> idle_easy_;
  size_t verifying_ = 0;
  bool multiplexed_ = false;
  std::unique_ptr<ConnectionTuner> tuner_;
  int connections_ = 1;
  long streams_per_connection_ = 0;
  // Set once the server's certificate was refused: the cause given to every
  // file not yet fetched, which is then failed without a request.
  std::string refused_;

  // Filled on the disk threads.
  std::mutex results_mutex_;
  std::vector<SinkResult> results_;

  // Declared last: destroyed first, so no disk task outlives what it uses
  // (the sinks in items_ and the buffers).
  std::unique_ptr<WorkerPool> pool_;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_DOWNLOAD_JOB_H_
