#include "launcher/ferrow_download_task_patch_bag.h"

#include <vector>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "base/thread.h"
#include "install/install_state.h"
#include "ipc_protocol/ferrow_messages.h"
#include "launcher/child_process_host.h"
#include "launcher/ferrow_download_task_qv_kaldor.h"
#include "launcher/ferrow_process_delegate.h"
#include "launcher/ferrow_process_host.h"
#include "update_file/update_file_applier.h"
#include "update_file/update_file_format.h"

namespace {

constexpr char kStartButtonText[] = "更新";
// Thread count of the start request: one character whose code is 4.
constexpr char kThreadCount = 4;

// The update file of one pending version. The version comes from the
// patch list, a server's text: a name that is more than one plain file name
// would make the applier read outside the download folder.
bool UpdateFileName(const std::string& version, std::string* name) {
  *name = "patch" + version + ".tw2";
  return name->find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

}  // namespace

FerrowDownloadTaskPatchBag::FerrowDownloadTaskPatchBag(FerrowProcessDelegate* delegate)
    : FerrowDownloadTaskBase(delegate, kPatchTask),
      ui_runner_(base::TaskRunner::GetCurrentDefault()) {}

FerrowDownloadTaskPatchBag::~FerrowDownloadTaskPatchBag() {
  // Whatever the patch thread still forwards is for a task that is gone.
  weak_factory_.InvalidateWeakPtrs();
  abandon_.store(true);
  if (patch_thread_)
    patch_thread_->Stop();
}

std::string FerrowDownloadTaskPatchBag::GetCancelPrompt() {
  return "预计还有%d分钟更新完成，确定要取消下载吗？";
}

void FerrowDownloadTaskPatchBag::Start() {
  IPC::StartDownloadParams params;
  params.root_path = GetPatchDownloadDir().string();
  params.thread_count.assign(1, kThreadCount);
  versions_ = GetPendingPatchVersions(false);
  params.patch_names = versions_;
  StartWorkerDownload(std::move(params));
  if (delegate_) {
    delegate_->SetProgressRange(0, 0.5f);
    delegate_->SetStartButton(kStartButtonText, false, kSkinStartInstall);
    delegate_->SetProgressText("");
  }
}

void FerrowDownloadTaskPatchBag::Stop() {
  if (ChildProcessHost* host = ChildHost())
    host->Send(IPC::FerrowProcessMsg_StopDownload::Create(routing_id_));
  if (delegate_) {
    delegate_->SetProgress(0, false, 0.1f);
    delegate_->SetStartButton(kStartButtonText, true, kSkinStartInstall);
    delegate_->SetProgressText("已暂停");
  }
}

void FerrowDownloadTaskPatchBag::OnFerrowDownloadProgressInfo(
    const IPC::DownloadProgress& report) {
  const IPC::DownloadProgress progress = SanitizedProgress(report);
  // The patch download is never speed-limited and has no repair wording.
  ShowProgressReport(progress, FerrowDownloadTaskQvKaldor::ProgressText(progress, 0, false));
}

void FerrowDownloadTaskPatchBag::OnFerrowDownloadFinishInfo(int type, const std::u16string& text) {
  const std::string detail = base::UTF16ToUTF8(text);
  if (type == 0) {
    if (delegate_) {
      delegate_->SetProgressText("下载完成");
      delegate_->SetStartButton("下载完成", false, kSkinStartInstall);
      delegate_->SetProgressTextLater(-1, "");
      delegate_->ShowFullPackagePanel(false);
    }
    // Applying does not depend on a window being there to show it.
    RunPatchTask();
  } else {
    ShowFinishReport(type, detail, "下载完成", "下载失败");
  }
  FerrowDownloadTaskBase::OnFerrowDownloadFinishInfo(type, text);
}

void FerrowDownloadTaskPatchBag::RunPatchTask() {
  running_ = false;
  DestroyWorkerHost();
  if (delegate_) {
    delegate_->ShowFullPackagePanel(false);
    delegate_->SetStartButton(kStartButtonText, false, kSkinStartInstall);
  }
  // The applier is not reentrant: the previous run ends before the next.
  if (patch_thread_)
    patch_thread_->Stop();
  patch_thread_ = std::make_unique<base::Thread>(kPatchThreadName);
  CHECK(patch_thread_->Start()) << "cannot start the " << kPatchThreadName << " thread";
  weak_for_patch_thread_ = weak_factory_.GetWeakPtr();
  applying_.store(true);
  // The thread is joined before this task goes away, so `this` outlives it.
  patch_thread_->task_runner()->PostTask([this, versions = versions_] { ApplyPatches(versions); });
}

void FerrowDownloadTaskPatchBag::ApplyPatches(const std::vector<std::string>& versions) {
  bool failed = versions.empty();
  if (failed) {
    LOG(WARNING) << "the download finished, but which updates it fetched is not known";
    OnPatchMessage(kPatchMessageError, u"无法确定要安装的更新");
  }
  const std::string download_dir = GetPatchDownloadDir().string();
  const std::string target = GetGameDir().string() + "/";
  const size_t n = versions.size();
  const float step = n ? 0.5f / static_cast<float>(n) : 0.0f;
  for (size_t i = 0; i < n; ++i) {
    if (abandon_.load()) {
      LOG(WARNING) << "patching interrupted before " << versions[i];
      break;
    }
    const float at = static_cast<float>(i);
    ForwardToUi([from = 0.5f + at * step, to = 0.5f + (at + 1) * step](FerrowProcessDelegate* d) {
      d->SetProgressRange(from, to);
    });
    ForwardToUi([target = 2 * at * step, lead = 2 * (at + 1) * step - 0.1f](FerrowProcessDelegate* d) {
      d->SetProgress(0, false, 0.1f);
      d->SetProgress(target, true, lead);
    });
    ForwardToUi([](FerrowProcessDelegate* d) { d->StartProgressCreep(300); });
    std::string file_name;
    if (!UpdateFileName(versions[i], &file_name)) {
      LOG(WARNING) << "patch version " << versions[i] << " does not name a plain file";
      OnPatchMessage(kPatchMessageError, base::UTF8ToUTF16(base::StringPrintf(
                                             "%s 不是合法的更新文件名", file_name.c_str())));
      failed = true;
      break;
    }
    if (!ApplyUpdateFile(file_name, PackPatchVersion(versions[i]), download_dir, target, this)) {
      failed = true;
      break;
    }
    ForwardToUi([done = 2 * (at + 1) * step](FerrowProcessDelegate* d) {
      d->SetProgress(done, false, 0.1f);
    });
  }
  RefreshPatchState();
  if (failed) {
    // Re-evaluating could find the game "ready" (a patch list out of reach
    // lists nothing) and start the old version over the failure just shown.
    ForwardToUi([](FerrowProcessDelegate* d) {
      d->SetStartButton(kStartButtonText, true, kSkinStartInstall);
    });
  } else {
    ForwardToUi([](FerrowProcessDelegate* d) { d->RefreshStartButton(); });
  }
  applying_.store(false);
}

void FerrowDownloadTaskPatchBag::OnPatchMessage(int kind, const std::u16string& text) {
  // The applier's narration is the launcher log's; the window (or a quiet
  // run's progress line) shows each text as it comes.
  LOG(WARNING) << "patch: " << base::UTF16ToUTF8(text);
  ForwardToUi([text = base::UTF16ToUTF8(text), kind](FerrowProcessDelegate* d) {
    d->SetProgressText(text);
    if (kind == kPatchMessageError)
      d->ReportLaunchFailure(3, kPatchFailedMessage);
  });
}

void FerrowDownloadTaskPatchBag::ForwardToUi(std::function<void(FerrowProcessDelegate*)> call) {
  if (!delegate_)
    return;
  if (!ui_runner_) {
    LOG(WARNING) << "no UI thread to show the patch progress on";
    return;
  }
  ui_runner_->PostTask([weak = weak_for_patch_thread_, call = std::move(call)] {
    if (FerrowDownloadTaskPatchBag* task = weak.get())
      call(task->delegate_);
  });
}
