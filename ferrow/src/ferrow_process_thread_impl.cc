#include "ferrow/src/ferrow_process_thread_impl.h"

#include "ferrow/src/ferrow_download_normal_task.h"
#include "ipc_protocol/ferrow_messages.h"

FerrowProcessThreadImpl::FerrowProcessThreadImpl(base::TaskRunnerRef io_runner)
    : ChildThreadImpl(std::move(io_runner)) {}

FerrowProcessThreadImpl::~FerrowProcessThreadImpl() = default;

bool FerrowProcessThreadImpl::OnControlMessageReceived(const IPC::Message& message) {
  if (message.type() != IPC::FerrowProcessMsg_StartDownLoad::kType)
    return false;
  IPC::StartDownloadParams params;
  if (!IPC::FerrowProcessMsg_StartDownLoad::Read(message, &params))
    return true;  // marked bad by the reader; no task is made from half a request
  // The old task goes first, so that its route is free for the new one when
  // the launcher reuses the id.
  current_task_.reset();
  current_task_ = std::make_unique<FerrowDownloadNormalTask>(params);
  return true;
}
