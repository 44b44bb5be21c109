// FerrowDownloadTaskPatchBag: brings an installed game up to date. The
// worker downloads one update file per pending version into the game
// directory's "download" folder; once it reports the download complete, the
// task ends the worker and applies the files of exactly those versions, in
// list order, on its own "UnpackPatchProcess" thread, stopping at the first
// file that fails. A run that fails (or does not know what to apply) shows
// the failure and leaves the start button to the player; only a run that
// applied everything re-evaluates the install state, which may start the
// game. The progress bar is split: the download fills its first half, the
// application the second, in equal shares per file.
//
// Threads: the task lives on the UI thread (owned by the TaskMgr, which
// reuses it for every start while patches are pending). ApplyPatches and
// OnPatchMessage run on the patch thread; every window call they make is
// posted to the UI thread's runner (captured at construction) in the order
// it was made, through a weak reference, so calls for a task that is gone
// are dropped. The patch thread is owned by the task: destroying the task
// lets the file being applied finish, skips the rest and joins the thread.
#ifndef LAUNCHER_FERROW_DOWNLOAD_TASK_PATCH_BAG_H_
#define LAUNCHER_FERROW_DOWNLOAD_TASK_PATCH_BAG_H_

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/task_runner.h"
#include "base/weak_ptr.h"
#include "launcher/ferrow_download_task_base.h"
#include "update_file/exe_patch_callback.h"

namespace base {
class Thread;
}  // namespace base

inline constexpr char kPatchThreadName[] = "UnpackPatchProcess";
inline constexpr char kPatchFailedMessage[] = "更新失败";

class FerrowDownloadTaskPatchBag : public FerrowDownloadTaskBase, public ExePatchCallbackInterface {
 public:
  explicit FerrowDownloadTaskPatchBag(FerrowProcessDelegate* delegate);
  ~FerrowDownloadTaskPatchBag() override;

  void Start() override;
  // Asks the worker to stop but leaves running set: a worker that dies
  // afterwards is restarted by the restart policy, download and all.
  void Stop() override;
  void OnFerrowDownloadProgressInfo(const IPC::DownloadProgress& progress) override;
  void OnFerrowDownloadFinishInfo(int type, const std::u16string& text) override;
  std::string GetCancelPrompt() override;

  // Hands over from downloading to applying: ends the worker (the update
  // files stay on disk) and starts applying on a fresh patch thread.
  void RunPatchTask();

  // ExePatchCallbackInterface, on the patch thread.
  void OnPatchMessage(int kind, const std::u16string& text) override;
  bool NarratesToStdout() const override { return false; }

  // True from RunPatchTask until the patch thread has finished its run.
  bool applying() const { return applying_.load(); }

 private:
  // The patch thread's run over `versions`.
  void ApplyPatches(const std::vector<std::string>& versions);
  // Runs `call` with the delegate on the UI thread, after every call
  // forwarded before it, unless the task is gone by then.
  void ForwardToUi(std::function<void(FerrowProcessDelegate*)> call);

  const base::TaskRunnerRef ui_runner_;
  // The versions the last start asked the worker for: what a finished
  // download holds, whatever the patch list says by then.
  std::vector<std::string> versions_;
  std::unique_ptr<base::Thread> patch_thread_;
  // Handed to the patch thread with each run; dereferenced on the UI thread
  // only (by the forwarded calls).
  base::WeakPtr<FerrowDownloadTaskPatchBag> weak_for_patch_thread_;
  std::atomic<bool> applying_{false};
  // Set by the destructor: the file being applied is finished, the rest are
  // left pending for the next run.
  std::atomic<bool> abandon_{false};
  base::WeakPtrFactory<FerrowDownloadTaskPatchBag> weak_factory_{this};
};

#endif  // LAUNCHER_FERROW_DOWNLOAD_TASK_PATCH_BAG_H_
