#include "ferrow/src/ferrow_download_normal_task.h"

#include "base/logging.h"
#include "ferrow/src/child_thread_impl.h"
#include "ferrow/src/worker_log.h"
#include "ipc_protocol/ferrow_messages.h"

FerrowDownloadNormalTask::FerrowDownloadNormalTask(const IPC::StartDownloadParams& params)
    : main_task_runner_(base::TaskRunner::GetCurrentDefault()), task_id_(params.task_id) {
  if (ChildThreadImpl* child_thread = ChildThreadImpl::current())
    registered_ = child_thread->AddRoute(task_id_, this);
  if (!registered_)
    WORKER_LOG("task " << task_id_ << " could not register its route");
}

FerrowDownloadNormalTask::~FerrowDownloadNormalTask() {
  if (registered_) {
    if (ChildThreadImpl* child_thread = ChildThreadImpl::current())
      child_thread->RemoveRoute(task_id_);
  }
}

bool FerrowDownloadNormalTask::OnMessageReceived(const IPC::Message& message) {
  switch (message.type()) {
    case IPC::FerrowProcessMsg_StopDownload::kType:
      WORKER_LOG("ClearDownloadTask");
      WORKER_LOG("CancelDownloadTask");
      return true;
    case IPC::FerrowProcessMsg_DownloadSpeedLimit::kType: {
      int32_t limit = 0;
      if (!IPC::FerrowProcessMsg_DownloadSpeedLimit::Read(message, &limit))
        return true;
      WORKER_LOG("DownloadSpeedLimit " << limit);
      return true;
    }
  }
  return false;
}

void FerrowDownloadNormalTask::PostToChannel(std::unique_ptr<IPC::Message> message) {
  std::shared_ptr<IPC::Message> shared(message.release());
  main_task_runner_->PostTask([shared] {  // FerrowDownloadNormalTask::Send
    if (ChildThreadImpl* child_thread = ChildThreadImpl::current())
      child_thread->Send(std::make_unique<IPC::Message>(std::move(*shared)));
  });
}

void FerrowDownloadNormalTask::SendProgress(const IPC::DownloadProgress& progress) {
  PostToChannel(IPC::FerrowProcessHostMsg_ProgressInfo::Create(task_id_, progress));
}

void FerrowDownloadNormalTask::SendOutput(int code, const std::u16string& text) {
  PostToChannel(IPC::FerrowProcessHostMsg_OutputInfo::Create(task_id_, code, text));
}

void FerrowDownloadNormalTask::SendFinish(int code, const std::u16string& text) {
  PostToChannel(IPC::FerrowProcessHostMsg_FinishInfo::Create(task_id_, code, text));
}
