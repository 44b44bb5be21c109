/*
 * Runs the worker that downloads or repairs the full game, and turns its reports into window
 * texts, button states and metrics. Start drops the installation's finished mark before it
 * launches the worker; progress and finish reports then count only while running_ is set, which
 * Stop clears. A successful finish restores the mark and sets finished_, and from then on OnTick
 * polls the install state until the game is usable or the tick limit is reached. The window may be
 * absent, so calls to delegate_ are guarded while flags and metrics go on without it.
 */
#include "launcher/ferrow_download_task_qv_kaldor.h"

#include <cmath>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "install/install_state.h"
#include "install/launcher_switches.h"
#include "ipc_protocol/ferrow_messages.h"
#include "launcher/child_process_host.h"
#include "launcher/ferrow_process_delegate.h"
#include "launcher/ferrow_process_host.h"
#include "qv_post_log/qv_post_log.h"

namespace {

constexpr char kStartButtonText[] = "下载完整包";
constexpr char kSkinDownload[] = "skin_btn_start_download";
constexpr int kWatchTicks = 60;
// Thread count of the start request: one character whose code is 5.
constexpr char kThreadCount = 5;

// Truncates instead of rounding, so 0.999 shows as 99 and the text does not claim 100 percent
// early.
int DisplayPercentage(float progress) {
  return static_cast<int>(std::trunc(progress * 100));
}

// `part` must not be empty: an empty match erases nothing and the loop would not end. The search
// resumes at the erased spot, so a match formed across the join from earlier characters stays.
std::string RemoveAll(std::string text, const std::string& part) {
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at))
    text.erase(at, part.size());
  return text;
}

}  // namespace

FerrowDownloadTaskQvKaldor::FerrowDownloadTaskQvKaldor(FerrowProcessDelegate* delegate)
    : FerrowDownloadTaskBase(delegate, kFullPackageTask) {}

FerrowDownloadTaskQvKaldor::~FerrowDownloadTaskQvKaldor() = default;

std::string FerrowDownloadTaskQvKaldor::GetCancelPrompt() {
  // Returned unformatted: the %d still has to be filled with the minutes left.
  return "预计还有%d分钟下载完成，确定要取消下载吗？";
}

float FerrowDownloadTaskQvKaldor::BytesPercentage() const {
  if (last_progress_.bytes_total == 0)
    return -1;
  // Divides in double because a float holds whole numbers exactly only up to 2^24, far below the
  // byte count of a large download. 1 of 4 bytes gives 25.
  return static_cast<float>(static_cast<double>(last_progress_.bytes_done) /
                            static_cast<double>(last_progress_.bytes_total) * 100);
}

void FerrowDownloadTaskQvKaldor::Start() {
  // Ends a watch left over from an earlier run and gives the next one its full number of ticks.
  finished_ = false;
  wait_ticks_ = 0;
  // The worker replaces the game's files as it goes: until it reports the
  // whole package, an interrupted run must leave a game that needs the
  // download, not one that starts half old, half new.
  ClearFullPackageFinished();
  IPC::StartDownloadParams params;
  params.root_path = GetGameDir().string();
  params.thread_count.assign(1, kThreadCount);
  StartWorkerDownload(std::move(params));
  if (delegate_) {
    delegate_->SetProgressRange(0, 1.0f);
    delegate_->SetStartButton(kStartButtonText, false, kSkinDownload);
    delegate_->SetProgressText("");
  }
  ResetProgressTelemetry();
  PostDownloadMetrics("fullbag_download_start", -1, BytesPercentage(), -1, -1);
}

void FerrowDownloadTaskQvKaldor::Stop() {
  if (ChildProcessHost* host = ChildHost())
    host->Send(IPC::FerrowProcessMsg_StopDownload::Create(routing_id_));
  // Reports the worker sent before it handled the stop may still arrive; with running_ cleared,
  // both report handlers drop them and the paused text stays.
  running_ = false;
  if (delegate_) {
    delegate_->SetProgress(0, false, 0.1f);
    delegate_->SetStartButton(kStartButtonText, true, kSkinStartInstall);
    delegate_->SetProgressText("已暂停");
  }
  PostDownloadMetrics("fullbag_download_quit", -1, BytesPercentage(), -1, -1);
}

std::string FerrowDownloadTaskQvKaldor::ProgressText(const IPC::DownloadProgress& report,
                                                     int speed_limit, bool repair) {
  // Callers may pass a raw report, since this is a public static function; the values formatted
  // below come from the sanitized copy.
  const IPC::DownloadProgress progress = SanitizedProgress(report);
  const int percent = DisplayPercentage(progress.progress);
  const float seconds = progress.rest_seconds;
  // Here speed_mb is a marker and not a speed, so the local check has its own wording without a
  // rate, verb or limit. With no time estimate it yields an empty line.
  if (progress.speed_mb == IPC::DownloadProgress::kLocalCheck) {
    if (seconds <= 0)
      return std::string();
    if (seconds <= 60) {
      return base::StringPrintf("正在校验本地文件 %d%% 预计剩余时间：%d秒", percent,
                                static_cast<int>(std::trunc(seconds)));
    }
    return base::StringPrintf("正在校验本地文件 %d%% 预计剩余时间：%d分钟", percent,
                              static_cast<int>(std::trunc(seconds / 60)));
  }
  const char* verb = repair ? "正在修复文件" : "正在下载文件";
  std::string text;
  // The unit changes above 60 seconds and fractions are cut: 60 shows as 60 seconds, 90 as 1
  // minute, 150 as 2 minutes. An estimate of zero or less leaves the time out but keeps percentage
  // and speed.
  if (seconds <= 0) {
    text = base::StringPrintf("%s %d%%（%dMB/s）", verb, percent, progress.speed_mb);
  } else if (seconds <= 60) {
    text = base::StringPrintf("%s %d%%（%dMB/s） 预计剩余时间：%d秒", verb, percent,
                              progress.speed_mb, static_cast<int>(std::trunc(seconds)));
  } else {
    text = base::StringPrintf("%s %d%%（%dMB/s） 预计剩余时间：%d分钟", verb, percent,
                              progress.speed_mb, static_cast<int>(std::trunc(seconds / 60)));
  }
  if (speed_limit > 0)
    text += base::StringPrintf(" 当前限速 (%dMB/s)", speed_limit);
  return text;
}

void FerrowDownloadTaskQvKaldor::OnFerrowDownloadProgressInfo(const IPC::DownloadProgress& report) {
  if (!running_)
    return;
  const IPC::DownloadProgress progress = SanitizedProgress(report);
  ShowProgressReport(progress, ProgressText(progress, speed_limit_, IsRepairMode()));
  // The local check updates the window but posts no download metrics.
  if (progress.speed_mb == IPC::DownloadProgress::kLocalCheck)
    return;
  // Based on bytes, unlike the percentage in the text, which comes from the report's progress
  // field. An unknown total counts as 0 and avoids dividing by zero.
  const int p = progress.total_bytes == 0
                    ? 0
                    : static_cast<int>(std::trunc(static_cast<double>(progress.bytes_done) /
                                                  static_cast<double>(progress.total_bytes) * 100));
  // Posts each multiple of ten once, 0 included: repeated reports at 20 send one event, because
  // insert fails the second time. A jump from 19 to 21 sends nothing for 20.
  if (p % 10 == 0 && reported_percentages_.insert(p).second) {
    const int use_time = static_cast<int>(std::trunc(SecondsSinceStart()));
    // The speed is posted as MB/s times 1024, so 3 becomes 3072; the event at 100 carries -1 in
    // its place.
    if (p < 100)
      PostDownloadMetrics("fullbag_download_progress", use_time, static_cast<float>(p),
                          static_cast<double>(progress.speed_mb) * 1024, -1);
    else
      PostDownloadMetrics("fullbag_download_complete", use_time, static_cast<float>(p), -1, -1);
  }
}

void FerrowDownloadTaskQvKaldor::OnFerrowDownloadFinishInfo(int type, const std::u16string& text) {
  if (!running_)
    return;
  const bool repair = IsRepairMode();
  const std::string detail = base::UTF16ToUTF8(text);
  if (type == 0) {
    if (delegate_)
      delegate_->SetProgressText(repair ? "全部修复完成" : "全部下载完成");
    SetFullPackageFinishedFlag();
    if (delegate_) {
      delegate_->SetStartButton("完成", false, kSkinStartInstall);
      delegate_->SetProgressTextLater(-1, "");
      delegate_->ShowFullPackagePanel(false);
    }
    // Arms the watch in OnTick. A failed finish skips this and leaves the installation without its
    // finished mark, so the download is still needed.
    finished_ = true;
    MarkFullPackageFinished();
  } else {
    ShowFinishReport(type, detail, repair ? "修复完成" : "下载完成",
                     repair ? "修复失败" : "下载失败");
  }
  // Comes last and runs for success and failure alike, after this task has set its own texts and
  // flags.
  FerrowDownloadTaskBase::OnFerrowDownloadFinishInfo(type, text);
}

std::string FerrowDownloadTaskQvKaldor::DisplayVersion(const std::string& version) const {
  return RemoveAll(version, "qv4fix-");
}

void FerrowDownloadTaskQvKaldor::OnTick() {
  if (!finished_)
    return;
  // Ticks 1 to 59 only look for a usable state; tick 60 ends the watch whatever the state is.
  ++wait_ticks_;
  const InstallState state = QueryInstallState();
  if (wait_ticks_ < kWatchTicks) {
    if (state == NeedPatches || state == Ready) {
      // Cleared so that later ticks return at once and the button is refreshed a single time.
      finished_ = false;
      if (delegate_)
        delegate_->RefreshStartButton();
    }
    return;
  }
  // Out of patience: either the installation never became valid, or it did
  // just now; the window is refreshed either way so the watch always ends.
  if (state == NeedFullPackage && delegate_)
    delegate_->SetProgressText(IsRepairMode() ? "修复失败，请重试" : "安装失败，请重试");
  finished_ = false;
  if (delegate_)
    delegate_->RefreshStartButton();
}

void FerrowDownloadTaskQvKaldor::SetSpeedLimit(int mb_per_second) {
  // Kept even when no worker exists, because progress lines take their limit suffix from it; the
  // message itself needs a child host.
  speed_limit_ = mb_per_second;
  if (ChildProcessHost* host = ChildHost())
    host->Send(IPC::FerrowProcessMsg_DownloadSpeedLimit::Create(routing_id_, mb_per_second));
}
