#include "launcher/task_mgr.h"

#include "install/install_state.h"
#include "launcher/ferrow_download_task_patch_bag.h"
#include "launcher/ferrow_download_task_qv_kaldor.h"

TaskMgr::TaskMgr(FerrowProcessDelegate* delegate) : delegate_(delegate) {}

TaskMgr::~TaskMgr() = default;

void TaskMgr::Start() {
  switch (QueryInstallState()) {
    case NeedFullPackage:
      // Every start in this state begins afresh; the old task goes with its
      // worker.
      current_task_.reset();
      current_task_ = std::make_unique<FerrowDownloadTaskQvKaldor>(delegate_);
      break;
    case NeedPatches:
      // The patch task is kept across starts: it keeps its restart count and
      // its patch thread.
      if (!current_task_ || current_task_->type() != FerrowDownloadTaskBase::kPatchTask) {
        current_task_.reset();
        current_task_ = std::make_unique<FerrowDownloadTaskPatchBag>(delegate_);
      }
      break;
    case Ready:
      break;
  }
  if (current_task_)
    current_task_->Start();
}

void TaskMgr::Stop() {
  if (current_task_)
    current_task_->Stop();
}

void TaskMgr::Tick() {
  if (current_task_)
    current_task_->OnTick();
}

void TaskMgr::SetSpeedLimit(int mb_per_second) {
  if (current_task_)
    current_task_->SetSpeedLimit(mb_per_second);
}

std::string TaskMgr::GetCancelPrompt() {
  return current_task_ ? current_task_->GetCancelPrompt() : std::string();
}
