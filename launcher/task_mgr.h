// TaskMgr: owns the current download task and picks its kind from the
// install state: the full package when it is missing or being repaired,
// patches when they are pending, nothing when the game is ready.
//
// Thread: UI thread. Owned by the main window, whose delegate it borrows.
#ifndef LAUNCHER_TASK_MGR_H_
#define LAUNCHER_TASK_MGR_H_

#include <memory>
#include <string>

class FerrowDownloadTaskBase;
class FerrowProcessDelegate;

class TaskMgr {
 public:
  explicit TaskMgr(FerrowProcessDelegate* delegate);
  TaskMgr(const TaskMgr&) = delete;
  TaskMgr& operator=(const TaskMgr&) = delete;
  virtual ~TaskMgr();

  void Start();
  void Stop();
  // About every 60 ms, from the main window's frame timeline.
  void Tick();
  void SetSpeedLimit(int mb_per_second);
  std::string GetCancelPrompt();

  FerrowDownloadTaskBase* current_task() const { return current_task_.get(); }

 private:
  FerrowProcessDelegate* const delegate_;
  std::unique_ptr<FerrowDownloadTaskBase> current_task_;
};

#endif  // LAUNCHER_TASK_MGR_H_
