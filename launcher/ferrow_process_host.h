// FerrowProcessHost: one download worker process for one download task. The
// worker is started from the constructor; its death is reported through the
// exit callback; destroying the host lets the worker go (its route removed,
// the worker terminated and waited for).
//
// Thread: UI thread. Owned by its download task. Owns its ChildProcessHost
// until destruction, when the child host takes over its own deletion.
#ifndef LAUNCHER_FERROW_PROCESS_HOST_H_
#define LAUNCHER_FERROW_PROCESS_HOST_H_

#include <cstdint>
#include <functional>
#include <memory>

#include "launcher/child_process_host_observer.h"

class ChildProcessHost;

namespace IPC {
class Listener;
}  // namespace IPC

class FerrowProcessHost : public ChildProcessHostObserver {
 public:
  using ExitCallback = std::function<void(int exit_code)>;

  // Starts "<launcher dir>/QVFerrow". Without a LauncherProcess (or its IO
  // thread) no worker starts and nothing is reported.
  explicit FerrowProcessHost(ExitCallback exit_callback);
  FerrowProcessHost(const FerrowProcessHost&) = delete;
  FerrowProcessHost& operator=(const FerrowProcessHost&) = delete;
  // Removes the task's route, terminates a running worker (waiting up to
  // 60 s) without calling the exit callback.
  ~FerrowProcessHost() override;

  ChildProcessHost* ChildHost() const { return child_host_.get(); }
  bool initialized() const { return initialized_; }

  // Registers `listener` (the task) for `routing_id` on the child host.
  void AddTaskRoute(int32_t routing_id, IPC::Listener* listener);

  // ChildProcessHostObserver:
  void ProcessExited(ChildProcessHost* host, int status, int exit_code) override;

 private:
  int32_t routing_id_ = -1;
  bool initialized_ = false;
  std::unique_ptr<ChildProcessHost> child_host_;
  ExitCallback exit_callback_;
};

#endif  // LAUNCHER_FERROW_PROCESS_HOST_H_
