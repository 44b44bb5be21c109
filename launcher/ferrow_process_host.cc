#include "launcher/ferrow_process_host.h"

#include "install/install_state.h"
#include "launcher/child_process_host.h"
#include "platform/program_names.h"

FerrowProcessHost::FerrowProcessHost(ExitCallback exit_callback)
    : child_host_(std::make_unique<ChildProcessHost>()), exit_callback_(std::move(exit_callback)) {
  child_host_->AddObserver(this);
  // The worker empties its log in place when it starts and appends to it;
  // its console errors land in the same file, in order.
  initialized_ =
      child_host_->Init(GetLauncherDir() / platform::ProgramFileName(platform::kWorkerProgram),
                        GetLauncherDir() / platform::kWorkerLogFile);
}

FerrowProcessHost::~FerrowProcessHost() {
  child_host_->RemoveObserver(this);
  ChildProcessHost* host = child_host_.get();
  if (routing_id_ != -1) {
    // The last route: from here the child host owns itself and posts its
    // own deletion.
    child_host_.release();
    host->RemoveRoute(routing_id_);
  }
  host->TerminateChild(0, true);
  // A host that never got a route is still ours to delete.
}

void FerrowProcessHost::AddTaskRoute(int32_t routing_id, IPC::Listener* listener) {
  routing_id_ = routing_id;
  child_host_->AddRoute(routing_id, listener);
}

void FerrowProcessHost::ProcessExited(ChildProcessHost* host, int status, int exit_code) {
  if (exit_callback_)
    exit_callback_(exit_code);
}
