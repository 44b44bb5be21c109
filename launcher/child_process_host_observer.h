// What a ChildProcessHost tells the objects that watch it. Every operation
// does nothing by default. Called on the UI thread.
#ifndef LAUNCHER_CHILD_PROCESS_HOST_OBSERVER_H_
#define LAUNCHER_CHILD_PROCESS_HOST_OBSERVER_H_

class ChildProcessHost;

class ChildProcessHostObserver {
 public:
  // The child runs and its channel is connected; queued messages follow.
  virtual void ProcessReady(ChildProcessHost* host) {}
  // Not sent by the launcher; kept for observers written against it.
  virtual void ProcessWillExit(ChildProcessHost* host) {}
  // The child is gone (or the host let it go). `status` is a
  // platform::TerminationStatus value: 0 normal, 1 abnormal, 2 killed,
  // 3 crashed, 4 still running, 5 launch failed.
  virtual void ProcessExited(ChildProcessHost* host, int status, int exit_code) {}
  // The host is about to delete itself.
  virtual void ProcessHostDestroyed(ChildProcessHost* host) {}

 protected:
  virtual ~ChildProcessHostObserver() = default;
};

#endif  // LAUNCHER_CHILD_PROCESS_HOST_OBSERVER_H_
