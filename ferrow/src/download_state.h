// DownloadState: what the engine's callbacks need to know about the job the
// worker issued last: how many entries it has, whether it has ended, and
// whom to report to. One per worker process.
//
// Thread: written on the main thread (planning, stop requests, task
// destruction), read on the engine's callback threads.
//
// The reporting interface is borrowed from the current task. Reports run
// under a lock that the task's destructor also takes (DetachReporter), so a
// callback never reports through a task that is being destroyed; a report
// only builds a message and posts it, so the lock is held briefly.
#ifndef FERROW_SRC_DOWNLOAD_STATE_H_
#define FERROW_SRC_DOWNLOAD_STATE_H_

#include <atomic>
#include <functional>
#include <mutex>

class SendMsgToServerDelegate;

class DownloadState {
 public:
  DownloadState() = default;
  DownloadState(const DownloadState&) = delete;
  DownloadState& operator=(const DownloadState&) = delete;

  // The worker's own state.
  static DownloadState& ForProcess();

  int task_count() const { return task_count_; }
  bool finished() const { return finished_; }

  // A command with `count` entries is being issued: the job is running.
  void BeginJob(int count);
  // The job ended (success, failure or stop).
  void MarkFinished() { finished_ = true; }

  // Makes `reporter` (borrowed) the reporting interface.
  void SetReporter(SendMsgToServerDelegate* reporter);
  // Clears the reporting interface: always when `only` is null, else only
  // while `only` is the current one. Returns after any report through it
  // has finished.
  void DetachReporter(SendMsgToServerDelegate* only = nullptr);

  // Runs `report` with the reporting interface, under the lock; false (and
  // `report` not run) when there is none.
  bool Report(const std::function<void(SendMsgToServerDelegate&)>& report);

 private:
  std::atomic<int> task_count_{0};
  std::atomic<bool> finished_{false};
  std::mutex reporter_lock_;
  SendMsgToServerDelegate* reporter_ = nullptr;  // guarded by reporter_lock_
};

#endif  // FERROW_SRC_DOWNLOAD_STATE_H_
