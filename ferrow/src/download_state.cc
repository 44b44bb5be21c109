/*
 * Keeps the job's entry count and end flag in atomics and swaps the borrowed reporter under a
 * mutex; ForProcess gives one instance that is never deleted.
 */
#include "ferrow/src/download_state.h"

DownloadState& DownloadState::ForProcess() {
  static DownloadState* state = new DownloadState;
  return *state;
}

void DownloadState::BeginJob(int count) {
  task_count_ = count;
  finished_ = false;
}

void DownloadState::SetReporter(SendMsgToServerDelegate* reporter) {
  std::lock_guard<std::mutex> lock(reporter_lock_);
  reporter_ = reporter;
}

void DownloadState::DetachReporter(SendMsgToServerDelegate* only) {
  std::lock_guard<std::mutex> lock(reporter_lock_);
  if (!only || reporter_ == only)
    reporter_ = nullptr;
}

bool DownloadState::Report(const std::function<void(SendMsgToServerDelegate&)>& report) {
  std::lock_guard<std::mutex> lock(reporter_lock_);
  if (!reporter_)
    return false;
  // The lock is held and not recursive, so `report` must not call Report again.
  report(*reporter_);
  return true;
}
