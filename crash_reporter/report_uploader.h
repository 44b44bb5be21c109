// Sends queued reports to the crash-upload address of the deployment, one
// POST per report, oldest first, on a thread of its own ("CrashUpload").
//
// A pass starts when asked (at start-up and after each new report). It
// takes the queue's upload lock (a flock, so two processes sharing the
// queue never send the same report twice), prunes the queue, and sends each
// report: delivered (2xx) and refused (4xx other than 408/429) reports are
// removed; any other outcome means the server cannot take reports now, so
// the pass ends and the rest wait for the next pass (at the latest, the next
// start of the program).
//
// Shutdown() aborts a transfer in progress within about a second (through
// libcurl's progress callback) and joins the thread; the interrupted report
// stays queued. The host calls it (MyCrashHandler::StopUploads) before its
// own teardown; at the latest an exit handler does, before libcurl's and
// OpenSSL's own exit handlers run.
#ifndef CRASH_REPORTER_REPORT_UPLOADER_H_
#define CRASH_REPORTER_REPORT_UPLOADER_H_

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "crash_reporter/my_crash_handler.h"
#include "crash_reporter/report_queue.h"

namespace brakwell {

class ReportUploader {
 public:
  // How one upload attempt ended, as the upload-finished callback gets it.
  enum : int {
    kDelivered = 0,
    // Negative transport codes are -(libcurl error code); these two are ours.
    kUnreadableReport = -1000,
    kNoUploadAddress = -1001,
  };

  explicit ReportUploader(ReportQueue queue);
  ReportUploader(const ReportUploader&) = delete;
  ReportUploader& operator=(const ReportUploader&) = delete;
  // Owned by the crash handler, which lives as long as the process;
  // Shutdown() ends the thread.
  ~ReportUploader();

  void SetFinishedCallback(MyCrashHandler::UploadFinishedCallback callback);

  // Starts a pass soon (starting the thread on first use).
  void RequestPass();
  // Waits until no pass is running or requested; false on time-out.
  bool WaitForIdle(int timeout_ms);
  // Aborts the current transfer and joins the thread. Later requests are
  // ignored.
  void Shutdown();

  // Sends one report file; the code as described above, or the HTTP status.
  // Blocking; public for tests.
  static int UploadEntry(const std::filesystem::path& entry_path,
                         const std::string& url,
                         const std::atomic<bool>* abort);

 private:
  void ThreadMain();
  void RunPass();

  const ReportQueue queue_;
  std::atomic<MyCrashHandler::UploadFinishedCallback> callback_{nullptr};
  std::atomic<bool> stopping_{false};

  std::mutex mutex_;
  std::condition_variable changed_;
  bool pass_requested_ = false;
  bool pass_running_ = false;
  bool shut_down_ = false;
  std::thread thread_;
};

}  // namespace brakwell

#endif  // CRASH_REPORTER_REPORT_UPLOADER_H_
