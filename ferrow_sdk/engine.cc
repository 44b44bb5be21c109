/*
 * Parses each command text, then either changes the shared speed limit or replaces the current
 * job. Stopping takes the job out of job_ and joins it, or parks it in retired_ when its own
 * callback issued the command; a later command joins it there. A new job starts once the old one
 * has been told to stop.
 */
#include "ferrow_sdk/engine.h"

#include <malloc.h>

#include <cstdlib>

#include "base/logging.h"
#include "ferrow_sdk/command_reader.h"
#include "ferrow_sdk/download_job.h"
#include "ferrow_sdk/transfer_planner.h"
#include "net/curl_util.h"
#include "net/retry_budget.h"
#include "platform/paths.h"

namespace ferrow_sdk {

namespace {

constexpr char kTempDirName[] = "temp_download";

}  // namespace

Engine* Engine::Get() {
  static Engine* engine = new Engine();
  return engine;
}

Engine::Engine() {
  log_.Configure(false);
  net::EnsureCurlInitialized();
}

void Engine::SetCallbacks(FerrowDownloadCallback on_progress, FerrowDownloadCallback on_finish) {
  slots_.on_progress.store(on_progress, std::memory_order_release);
  slots_.on_finish.store(on_finish, std::memory_order_release);
}

int Engine::Execute(std::string_view text) {
  Command command;
  std::string error;
  bool read = CommandReader::Read(text, &command, &error);
  // The parsed tree of a large list is gone now; give its pages back before
  // the job builds its own state on another thread (another malloc arena).
  malloc_trim(0);
  if (!read) {
    LOG(ERROR) << "refused command: " << error;
    return -1;
  }
  if (command.kind == CommandKind::kSetOptions) {
    // Options without a limit are accepted and change nothing. This path skips command_mutex_, so
    // a new limit need not wait for another thread's join.
    if (command.has_net_limit) {
      limiter_.SetLimit(command.net_limit);
      LOG(WARNING) << "speed limit " << command.net_limit << " bytes/s";
      std::lock_guard<std::mutex> lock(mutex_);
      if (job_)
        job_->Wake();
    }
    return 0;
  }

  bool engine_thread = DownloadJob::OnAnyJobThread();
  std::unique_lock<std::mutex> serial(command_mutex_, std::defer_lock);
  if (!engine_thread)
    serial.lock();

  StopJob();
  if (command.kind == CommandKind::kDownload)
    StartJob(command);
  else
    LOG(WARNING) << (command.kind == CommandKind::kCancel ? "downloadcancel"
                                                          : "downloadqueueclear");
  return 0;
}

void Engine::StopJob() {
  std::unique_ptr<DownloadJob> job;
  {
    // Moving the job out under the lock gives it one owner: a second caller finds null and
    // returns.
    std::lock_guard<std::mutex> lock(mutex_);
    job = std::move(job_);
  }
  ReapRetired();
  if (!job)
    return;
  job->Stop();
  // A thread cannot join itself, and destroying the job here would pull it from under the callback
  // still running.
  if (job->OnJobThread()) {
    std::lock_guard<std::mutex> lock(mutex_);
    retired_.push_back(std::move(job));
    return;
  }
  job->Join();
}

void Engine::ReapRetired() {
  std::vector<std::unique_ptr<DownloadJob>> reap;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = retired_.begin(); it != retired_.end();) {
      if ((*it)->OnJobThread()) {
        ++it;
      } else {
        reap.push_back(std::move(*it));
        it = retired_.erase(it);
      }
    }
  }
  // Joined without mutex_, since a job's last callback may need that lock to finish.
  for (auto& job : reap)
    job->Join();
}

void Engine::StartJob(Command& command) {
  log_.Configure(command.download.log_open);
  DownloadJob::Settings settings;
  settings.temp_dir = platform::GetExecutableDir() / kTempDirName;
  settings.stall_timeout =
      net::RetryBudget::MillisecondsFromEnvironment(kStallTimeoutVariable, kDefaultStallTimeout);
  settings.retry_budget = net::RetryBudget::BudgetFromEnvironment();
  auto job = std::make_unique<DownloadJob>(std::move(command.download), std::move(settings),
                                           &slots_, &limiter_);
  std::lock_guard<std::mutex> lock(mutex_);
  // Stored before it starts, under one lock, so a command from the job's first callback already
  // finds it in job_.
  job_ = std::move(job);
  job_->Start();
}

}  // namespace ferrow_sdk
