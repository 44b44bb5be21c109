/*
 * Runs the part of a download that is the same for every task: it starts a worker process, sends
 * it the job, turns its reports into calls on the delegate and decides what happens when it dies.
 * StartWorkerDownload sends the job through the child host. Reports come back to
 * OnMessageReceived, which passes them to virtual handlers that derived tasks extend. Worker
 * deaths arrive separately as a posted OnWorkerExited, which calls the virtual Start or Stop. The
 * handlers share last_progress_ and local_check_, so what one report leaves there shapes how later
 * ones are shown.
 */
#include "launcher/ferrow_download_task_base.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/task_runner.h"
#include "install/install_state.h"
#include "ipc_protocol/ferrow_messages.h"
#include "launcher/child_process_host.h"
#include "launcher/ferrow_process_delegate.h"
#include "launcher/ferrow_process_host.h"
#include "launcher/process_utils.h"
#include "qv_post_log/qv_post_log.h"

namespace {
// Compared with a strict "greater than", so the first switch comes at the third death.
constexpr int kMethodSwitchAfterDeaths = 2;
constexpr int kGiveUpAtDeath = 5;
}  // namespace

FerrowDownloadTaskBase::FerrowDownloadTaskBase(FerrowProcessDelegate* delegate, int type)
    : delegate_(delegate), type_(type) {}

// Defined here because the header only forward-declares FerrowProcessHost, and destroying the
// unique_ptr to it needs the complete type.
FerrowDownloadTaskBase::~FerrowDownloadTaskBase() = default;

// A known message type counts as handled even when Read fails: the handler is skipped and the
// report dropped. False is returned only for types this task doesn't know.
bool FerrowDownloadTaskBase::OnMessageReceived(const IPC::Message& message) {
  switch (message.type()) {
    case IPC::FerrowProcessHostMsg_OutputInfo::kType: {
      int32_t code = 0;
      std::u16string text;
      if (IPC::FerrowProcessHostMsg_OutputInfo::Read(message, &code, &text))
        OnFerrowDownloadOutputInfo(code, text);
      return true;
    }
    case IPC::FerrowProcessHostMsg_FinishInfo::kType: {
      int32_t code = 0;
      std::u16string text;
      if (IPC::FerrowProcessHostMsg_FinishInfo::Read(message, &code, &text))
        OnFerrowDownloadFinishInfo(code, text);
      return true;
    }
    case IPC::FerrowProcessHostMsg_ProgressInfo::kType: {
      IPC::DownloadProgress progress;
      if (IPC::FerrowProcessHostMsg_ProgressInfo::Read(message, &progress))
        OnFerrowDownloadProgressInfo(progress);
      return true;
    }
  }
  return false;
}

void FerrowDownloadTaskBase::OnFerrowDownloadFinishInfo(int type, const std::u16string& text) {
  if (type == IPC::kFinishJobFailed)
    LOG(WARNING) << "the worker reports a failed download: " << base::UTF16ToUTF8(text);
  if (type == 1)
    PostLauncherEvent("finish_failed", base::UTF16ToUTF8(text), "");
  else if (type == 3)
    PostLauncherEvent("finish_failed2", base::UTF16ToUTF8(text), "");
}

void FerrowDownloadTaskBase::OnFerrowDownloadOutputInfo(int type, const std::u16string& text) {
  const std::string utf8 = base::UTF16ToUTF8(text);
  if (type == IPC::kOutputRetrying) {
    // The worker is waiting for the servers: say so (this also tells an
    // unattended run that the download is alive, not stuck).
    LOG(WARNING) << "the worker tries again: " << utf8;
    if (delegate_)
      delegate_->SetProgressText(base::StringPrintf("正在重试：%s", utf8.c_str()));
  } else if (type == 0 || type == 2) {
    ShowWorkerStatus(type, utf8);
  } else if (type == 3) {
    // Kept in last_progress_ because progress reports carry no version: ShowProgressReport
    // overwrites only the four figures, so the panel goes on showing this text.
    last_progress_.version = DisplayVersion(utf8);
    if (delegate_)
      delegate_->ShowFullPackageProgress(last_progress_);
  }
  // Separate from the chain above, so type 2 is both shown and posted, while type 1 is only posted
  // here.
  if (type == 1)
    PostLauncherEvent("download_failed", base::UTF16ToUTF8(text), "");
  else if (type == 2)
    PostLauncherEvent("download_failed2", base::UTF16ToUTF8(text), "");
}

void FerrowDownloadTaskBase::LaunchWorker() {
  // Must come before the new host is created, or the new worker could be among those ended.
  KillWorkersStartedFrom(GetLauncherDir());
  running_ = true;
  if (delegate_)
    delegate_->RefreshNetInfo();
  // The restart policy runs from a posted task, not inside the worker
  // host's own notification: a restart replaces (destroys) that host. The
  // weak reference drops the report once the task itself is gone.
  base::WeakPtr<FerrowDownloadTaskBase> weak = weak_factory_.GetWeakPtr();
  // Assignment alone would construct the new host while the old one still exists; the reset makes
  // sure the old one is gone first.
  worker_host_.reset();
  worker_host_ = std::make_unique<FerrowProcessHost>([weak](int exit_code) {
    base::TaskRunner::GetCurrentDefault()->PostTask(
        base::BindOnceWeak(weak, &FerrowDownloadTaskBase::OnWorkerExited, exit_code));
  });
}

void FerrowDownloadTaskBase::StartWorkerDownload(IPC::StartDownloadParams params) {
  LaunchWorker();
  local_check_ = false;
  ChildProcessHost* host = ChildHost();
  if (!host)
    return;
  routing_id_ = host->NextRoutingId();
  // The route is added before the message is sent, so the worker's first report already finds its
  // listener. Send queues the message while the child is starting, so there is no need to wait for
  // it here.
  worker_host_->AddTaskRoute(routing_id_, this);
  params.task_id = routing_id_;
  params.kind = type_;
  params.engine_log = true;
  params.use_https = true;
  params.split_parts = false;
  host->Send(IPC::FerrowProcessMsg_StartDownLoad::Create(params));
}

void FerrowDownloadTaskBase::ShowProgressReport(const IPC::DownloadProgress& progress,
                                                const std::string& text) {
  // Recorded before the delegate check, so last_progress() stays current without a window.
  last_progress_.bytes_done = progress.bytes_done;
  last_progress_.bytes_total = progress.total_bytes;
  last_progress_.speed = progress.speed_mb;
  last_progress_.seconds_left = progress.rest_seconds;
  if (!delegate_)
    return;
  delegate_->ShowFullPackageProgress(last_progress_);
  delegate_->SetProgressText(text);
  // A report of 0 leaves the bar where it is.
  if (progress.progress > 0)
    delegate_->SetProgress(progress.progress, true, 0.1f);
  if (progress.speed_mb == IPC::DownloadProgress::kLocalCheck)
    return;
  delegate_->StartProgressCreep(10);
  delegate_->SetProgressTextLater(50, "");
}

void FerrowDownloadTaskBase::DestroyWorkerHost() {
  worker_host_.reset();
}

ChildProcessHost* FerrowDownloadTaskBase::ChildHost() const {
  return worker_host_ ? worker_host_->ChildHost() : nullptr;
}

void FerrowDownloadTaskBase::OnWorkerExited(int exit_code) {
  if (!running_)
    return;
  ++restart_count_;
  // Deaths 1 and 2 restart with the same method. Death 3 flips it and restarts, death 4 flips it
  // back and restarts, and death 5 flips it once more and gives up. Without a delegate the
  // restarts happen with no switch.
  if (restart_count_ > kMethodSwitchAfterDeaths && delegate_)
    delegate_->SetNewDownloadMethod(!delegate_->IsNewDownloadMethod());
  if (restart_count_ < kGiveUpAtDeath) {
    Start();
    return;
  }
  // Zeroed so that a later start gets the full number of attempts again.
  restart_count_ = 0;
  Stop();
  if (delegate_) {
    delegate_->ReportLaunchFailure(1, kWorkerGaveUpMessage);
    delegate_->RefreshStartButton();
  }
}

IPC::DownloadProgress FerrowDownloadTaskBase::SanitizedProgress(
    const IPC::DownloadProgress& report) {
  IPC::DownloadProgress progress = report;
  // NaN is tested first because std::clamp would return it unchanged. So 1.7 becomes 1, -0.2
  // becomes 0 and NaN becomes 0.
  progress.progress = std::isnan(progress.progress) ? 0 : std::clamp(progress.progress, 0.0f, 1.0f);
  // An infinite value becomes 0, not the upper limit; a finite -5 becomes -1.
  progress.rest_seconds =
      std::isfinite(progress.rest_seconds) ? std::clamp(progress.rest_seconds, -1.0f, 1e9f) : 0;
  return progress;
}

void FerrowDownloadTaskBase::ShowWorkerStatus(int type, const std::string& text) {
  if (type == 2) {
    if (delegate_)
      delegate_->SetProgressText(base::StringPrintf("程序出错了，请重试：%s", text.c_str()));
    return;
  }
  if (text == "__DOWNLOAD_LOCAL_CHECK__") {
    if (delegate_)
      delegate_->SetProgressText(kCheckingLocalFiles);
    // Stays set until the request-start marker or a new worker job, and is tracked even without a
    // delegate.
    local_check_ = true;
  } else if (text == "__DOWNLOAD_REQUEST_START__") {
    if (delegate_)
      delegate_->SetProgressTextLater(50, "");
    local_check_ = false;
    if (delegate_)
      delegate_->SetProgressText("校验本地文件完成");
  } else if (delegate_) {
    delegate_->SetProgressText("");
  }
}

// Callers handle type 0 themselves: passed here, it would reach the default case and show the
// failure line.
void FerrowDownloadTaskBase::ShowFinishReport(int type,
                                              const std::string& detail,
                                              const std::string& done,
                                              const std::string& failed) {
  if (!delegate_)
    return;
  const std::string failed_line = failed + " " + detail;
  switch (type) {
    case 1:
      delegate_->SetProgressText(failed_line);
      delegate_->SetStartButton("下载失败", true, kSkinStartInstall);
      delegate_->SetProgressTextLater(-1, "");
      delegate_->OfferDownloadRetry();
      break;
    case 2:
      delegate_->SetProgressText(done + " " + detail);
      // While local files are being checked, the line for a finished file gives way to the
      // checking text instead of a blank.
      delegate_->SetProgressTextLater(50, local_check_ ? kCheckingLocalFiles : "");
      break;
    case 3:
      delegate_->SetProgressText(failed_line);
      delegate_->SetProgressTextLater(50, "");
      break;
    default:
      delegate_->SetProgressText(failed_line);
      break;
  }
}

void FerrowDownloadTaskBase::ResetProgressTelemetry() {
  telemetry_start_time_ = static_cast<double>(std::time(nullptr));
  // Forgetting the posted percentages lets the next run report the same ones again.
  reported_percentages_.clear();
}

float FerrowDownloadTaskBase::SecondsSinceStart() const {
  // Zero means ResetProgressTelemetry has not run yet. Otherwise a start at 1000 and a clock of
  // 1090 give 90.
  if (telemetry_start_time_ <= 0)
    return 0;
  return static_cast<float>(
      std::floor(static_cast<double>(std::time(nullptr)) - telemetry_start_time_));
}
