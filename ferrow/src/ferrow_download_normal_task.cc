/*
 * Runs one download job from its start request. Construction fills the process-wide
 * DownloadConfig, installs the reporter and the engine callbacks, then plans; planning ends in a
 * command for the engine, a delayed new try or a failed finish. Stop and speed-limit messages
 * become engine commands. Reports go the other way: they are queued under a lock in the shared
 * Outbox, and Flush sends them from the main loop.
 */
#include "ferrow/src/ferrow_download_normal_task.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "base/weak_ptr.h"
#include "ferrow/src/bag_version_file.h"
#include "ferrow/src/child_thread_impl.h"
#include "ferrow/src/download_command.h"
#include "ferrow/src/download_config.h"
#include "ferrow/src/download_planner.h"
#include "ferrow/src/download_state.h"
#include "ferrow/src/engine_callbacks.h"
#include "ferrow/src/http_helper.h"
#include "ferrow/src/worker_log.h"
#include "ferrow_sdk/ferrow_sdk.h"
#include "ipc_protocol/ferrow_messages.h"

namespace {

int64_t NowMillisecondsSinceEpoch() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// How long a finished file's report may wait for others to travel with.
constexpr base::TimeDelta kFileReportDelay(50);

// The engine is given a moment between the two halves of a stop, as it
// always has been.
void PauseBriefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

FerrowDownloadNormalTask::FerrowDownloadNormalTask(const IPC::StartDownloadParams& params)
    : main_task_runner_(base::TaskRunner::GetCurrentDefault()) {
  task_id_ = params.task_id;
  // Without a child thread or a route the job still runs; registered_ stays false and the
  // destructor then removes no route.
  if (ChildThreadImpl* child_thread = ChildThreadImpl::current())
    registered_ = child_thread->AddRoute(task_id_, this);
  if (!registered_)
    WORKER_LOG("task " << task_id_ << " could not register its route");

  // Planning reads this shared config, so it is filled first; kind must also be set before
  // LoadBagVersion uses it below.
  DownloadConfig& config = DownloadConfig::ForProcess();
  config.kind = params.kind;
  config.root_path = params.root_path;
  config.split_parts = params.split_parts;
  config.patch_names = params.patch_names;
  config.engine_log = params.engine_log;
  config.download_id = NowMillisecondsSinceEpoch();
  config.file_filter = params.file_filter;
  config.use_https = params.use_https;
  config.bag_version = ferrow::LoadBagVersion(config.kind);

  DownloadState& state = DownloadState::ForProcess();
  // Reporter and callbacks are in place before planning, which can report a failure or start the
  // engine before the constructor returns.
  state.SetReporter(this);

  setFerrowDownloadCallback(&QvFerrowOnProgress, &QvFerrowOnFinish);

  PlanAndStart();
}

void FerrowDownloadNormalTask::PlanAndStart() {
  DownloadState& state = DownloadState::ForProcess();
  const net::RetryBudget::Clock::time_point started = net::RetryBudget::Clock::now();
  list_retry_.Start(started);
  DownloadPlanner planner(DownloadConfig::ForProcess(), state,
                          DownloadPlanner::Servers::FromDeployment(), &ferrow::HttpFetch);
  DownloadPlanner::Plan plan = planner.PlanForKind();
  if (plan.failure.empty()) {
    StartDownloadTask(plan.command, plan.count);
    return;
  }
  if (plan.transient) {
    const net::RetryBudget::Clock::time_point now = net::RetryBudget::Clock::now();
    // Compared before the maximum is updated; the other order would make it always false. Tries
    // that read 2, 3 and 3 documents give true, true, false.
    const bool moved = plan.documents > most_documents_;
    most_documents_ = std::max(most_documents_, plan.documents);
    if (std::optional<net::RetryBudget::Clock::time_point> due =
            list_retry_.Retry(now, moved, jitter_)) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*due - now);
      std::fprintf(stderr, "%s; trying again in %lld ms\n", plan.failure.c_str(),
                   static_cast<long long>(wait.count()));
      WORKER_LOG(plan.failure << "; trying again in " << wait.count() << " ms");
      // Seconds are rounded up: 1500 ms reads 2 s, and 1 ms reads 1 s, not 0.
      const std::u16string text = base::UTF8ToUTF16(
          plan.failure + "; trying again in " + std::to_string((wait.count() + 999) / 1000) + " s");
      state.Report([&text](SendMsgToServerDelegate& reporter) {
        reporter.SendOutput(IPC::kOutputRetrying, text);
      });
      // The weak pointer cancels the posted try once StopDownload invalidates it or this object is
      // destroyed.
      main_task_runner_->PostDelayedTask(
          base::BindOnceWeak(weak_factory_.GetWeakPtr(), &FerrowDownloadNormalTask::PlanAndStart),
          base::TimeDelta(wait.count()));
      return;
    }
  }
  std::fprintf(stderr, "download not started: %s\n", plan.failure.c_str());
  WORKER_LOG("download not started: " << plan.failure);
  state.MarkFinished();
  const std::u16string cause = base::UTF8ToUTF16(plan.failure);
  state.Report([&cause](SendMsgToServerDelegate& reporter) {
    reporter.SendFinish(IPC::kFinishJobFailed, cause);
  });
}

FerrowDownloadNormalTask::~FerrowDownloadNormalTask() {
  DownloadState::ForProcess().DetachReporter(this);
  if (registered_) {
    if (ChildThreadImpl* child_thread = ChildThreadImpl::current())
      child_thread->RemoveRoute(task_id_);
  }
}

void FerrowDownloadNormalTask::StartDownloadTask(const std::string& command, int count) {
  if (count == 0 || command.empty())
    return;
  // The count is set before the engine gets the command, so it is there for the first report from
  // the engine's threads.
  DownloadState::ForProcess().BeginJob(count);
  std::printf("TaskJson: %s\n", command.c_str());
  std::printf("TaskNum: %d\n", count);
  std::fflush(stdout);
  WORKER_LOG("StartDownloadTask TaskJson:" << command);
  WORKER_LOG("TaskNum: " << count);
  ferrowExtendFunc(command.c_str());
  std::printf("StartDownloadTask End %d\n", count);
  std::fflush(stdout);
}

bool FerrowDownloadNormalTask::OnMessageReceived(const IPC::Message& message) {
  switch (message.type()) {
    case IPC::FerrowProcessMsg_StopDownload::kType:
      StopDownload();
      return true;
    case IPC::FerrowProcessMsg_DownloadSpeedLimit::kType: {
      int32_t limit = 0;
      // A limit message that fails to read still counts as handled and changes nothing.
      if (IPC::FerrowProcessMsg_DownloadSpeedLimit::Read(message, &limit))
        SetSpeedLimit(limit);
      return true;
    }
  }
  return false;
}

void FerrowDownloadNormalTask::StopDownload() {
  // Weak pointers are handed out only for a posted try, so a live one means the task is still
  // waiting.
  if (weak_factory_.HasWeakPtrs())
    WORKER_LOG("stopped while waiting for the servers' lists");
  weak_factory_.InvalidateWeakPtrs();
  DownloadState& state = DownloadState::ForProcess();
  // The reporter is detached between the two commands, so what the cancel sets off is not reported
  // through this task.
  ferrowExtendFunc(DownloadQueueClearCommand().c_str());
  state.MarkFinished();
  state.DetachReporter();
  PauseBriefly();
  WORKER_LOG("ClearDownloadTask");
  ferrowExtendFunc(DownloadCancelCommand().c_str());
  PauseBriefly();
  WORKER_LOG("CancelDownloadTask");
}

void FerrowDownloadNormalTask::SetSpeedLimit(int32_t limit_mb) {
  // Widened before multiplying: a limit of 2048 gives 2147483648, one past the int32_t maximum.
  const int64_t bytes_per_second = static_cast<int64_t>(limit_mb) * 1048576;
  const std::string command = DownloadSetOptionsCommand(bytes_per_second);
  WORKER_LOG("DownloadSpeedLimit" << command);
  ferrowExtendFunc(command.c_str());
  WORKER_LOG("Speed Limit: " << bytes_per_second);
}

// An urgent message posts a flush even when a delayed one is pending; one that may wait posts only
// when neither kind is. A thousand file reports within the delay thus need one task. A delayed
// flush left over after an immediate one sends whatever it finds, possibly nothing.
void FerrowDownloadNormalTask::PostToChannel(std::unique_ptr<IPC::Message> message, bool may_wait) {
  bool post_now = false;
  bool post_later = false;
  {
    std::lock_guard<std::mutex> lock(outbox_->mutex);
    outbox_->messages.push_back(std::move(message));
    if (!may_wait && !outbox_->flush_posted) {
      outbox_->flush_posted = post_now = true;
    } else if (may_wait && !outbox_->flush_posted && !outbox_->delayed_flush_posted) {
      outbox_->delayed_flush_posted = post_later = true;
    }
  }
  // FerrowDownloadNormalTask::Send
  if (post_now)
    main_task_runner_->PostTask([outbox = outbox_] { Flush(*outbox); });
  // The posted tasks share ownership of the Outbox and do not hold this object, so they may run
  // after its destruction.
  if (post_later)
    main_task_runner_->PostDelayedTask([outbox = outbox_] { Flush(*outbox); }, kFileReportDelay);
}

void FerrowDownloadNormalTask::Flush(Outbox& outbox) {
  std::vector<std::unique_ptr<IPC::Message>> messages;
  {
    // The messages are taken and both flags cleared under one lock, so a message queued later
    // posts its own flush and is not stranded. Sending comes after the lock is released, so engine
    // threads do not wait for it.
    std::lock_guard<std::mutex> lock(outbox.mutex);
    messages.swap(outbox.messages);
    outbox.flush_posted = false;
    outbox.delayed_flush_posted = false;
  }
  ChildThreadImpl* child_thread = ChildThreadImpl::current();
  for (auto& message : messages) {
    if (child_thread)
      child_thread->Send(std::move(message));
  }
}

void FerrowDownloadNormalTask::SendProgress(const IPC::DownloadProgress& progress) {
  PostToChannel(IPC::FerrowProcessHostMsg_ProgressInfo::Create(task_id_, progress));
}

void FerrowDownloadNormalTask::SendOutput(int code, const std::u16string& text) {
  PostToChannel(IPC::FerrowProcessHostMsg_OutputInfo::Create(task_id_, code, text));
}

void FerrowDownloadNormalTask::SendFinish(int code, const std::u16string& text) {
  // Only a finished file's report may wait; other codes go at once, behind the reports already
  // queued.
  PostToChannel(IPC::FerrowProcessHostMsg_FinishInfo::Create(task_id_, code, text),
                code == IPC::kFinishFileDone);
}
