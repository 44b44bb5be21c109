// FerrowDownloadTaskBase: what every download task shares. A task starts a
// worker through its own FerrowProcessHost, listens on its routing id for
// the worker's progress, output and finish reports, posts failure telemetry,
// and restarts the worker when it dies (switching the download method after
// repeated deaths, giving up at the fifth).
//
// Thread: UI thread. Owned by the TaskMgr; owns its worker host. The
// delegate (the main window) is borrowed and may be null.
#ifndef LAUNCHER_FERROW_DOWNLOAD_TASK_BASE_H_
#define LAUNCHER_FERROW_DOWNLOAD_TASK_BASE_H_

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "base/weak_ptr.h"
#include "ipc_protocol/download_progress.h"
#include "ipc_protocol/listener.h"
#include "ipc_protocol/start_download_params.h"
#include "launcher/full_package_progress.h"

class ChildProcessHost;
class FerrowProcessDelegate;
class FerrowProcessHost;

inline constexpr char kWorkerGaveUpMessage[] = "QVFerrow进程已退出！";

// Shown while the worker checks local files.
inline constexpr char kCheckingLocalFiles[] = "正在校验本地文件，请稍等";

class FerrowDownloadTaskBase : public IPC::Listener {
 public:
  enum Type { kPatchTask = 2, kFullPackageTask = 6 };

  FerrowDownloadTaskBase(FerrowProcessDelegate* delegate, int type);
  FerrowDownloadTaskBase(const FerrowDownloadTaskBase&) = delete;
  FerrowDownloadTaskBase& operator=(const FerrowDownloadTaskBase&) = delete;
  ~FerrowDownloadTaskBase() override;

  // IPC::Listener: the worker's reports for this task.
  bool OnMessageReceived(const IPC::Message& message) override;

  virtual void Start() {}
  virtual void Stop() {}
  virtual void OnFerrowDownloadProgressInfo(const IPC::DownloadProgress& progress) {}
  // Posts failure telemetry (types 1 and 3); derived tasks call it last.
  virtual void OnFerrowDownloadFinishInfo(int type, const std::u16string& text);
  // Posts failure telemetry (types 1 and 2); derived tasks call it last.
  virtual void OnFerrowDownloadOutputInfo(int type, const std::u16string& text);
  virtual void OnTick() {}
  virtual void SetSpeedLimit(int mb_per_second) {}
  // The restart policy.
  virtual void OnWorkerExited(int exit_code);
  // The question asked before a running download is cancelled (UTF-8).
  virtual std::string GetCancelPrompt() { return std::string(); }

  int type() const { return type_; }
  bool running() const { return running_; }
  int restart_count() const { return restart_count_; }
  int32_t routing_id() const { return routing_id_; }
  const FullPackageProgress& last_progress() const { return last_progress_; }

 protected:
  // Ends every running worker, then starts a fresh one for this task.
  void LaunchWorker();
  // LaunchWorker(), then asks the new worker to download as `params` say;
  // the route, task id, kind and transfer options are filled in here.
  void StartWorkerDownload(IPC::StartDownloadParams params);
  // Records a sanitized progress report and shows it: the panel figures,
  // `text` as the progress line, the bar, and (unless local files are being
  // checked) the creep and the delayed clearing of the line.
  void ShowProgressReport(const IPC::DownloadProgress& progress, const std::string& text);
  // The version text of an output report as the panel shows it.
  virtual std::string DisplayVersion(const std::string& version) const { return version; }
  // The worker's child host, or null without a worker.
  ChildProcessHost* ChildHost() const;
  FerrowProcessHost* worker_host() const { return worker_host_.get(); }
  // Lets the worker go (route removed, process terminated) without running
  // the restart policy; safe inside one of the worker's own reports.
  void DestroyWorkerHost();
  void ResetProgressTelemetry();
  // What both tasks show for the worker's status outputs: type 0 (the
  // local-check phase markers) and type 2 (an unreadable engine report).
  void ShowWorkerStatus(int type, const std::string& text);
  // What both tasks show for a finish report other than "all done" (type
  // 0): 1 the download failed (the start button comes back and a retry is
  // offered), 2 one file is done, 3 one file failed, anything else a
  // failure. `done` and `failed` begin the lines ("下载完成", "下载失败");
  // the worker's `detail` follows them.
  void ShowFinishReport(int type,
                        const std::string& detail,
                        const std::string& done,
                        const std::string& failed);
  // The worker's floats arrive as sent: NaN or out-of-range values would
  // reach the bar and the integer conversions of the progress lines. Both
  // tasks use their reports through this.
  static IPC::DownloadProgress SanitizedProgress(const IPC::DownloadProgress& report);
  float SecondsSinceStart() const;

  int32_t routing_id_ = 0;
  FerrowProcessDelegate* const delegate_;
  bool running_ = false;
  bool local_check_ = false;
  FullPackageProgress last_progress_;
  // Percentages already posted as telemetry since the last start.
  std::set<int> reported_percentages_;

 private:
  std::unique_ptr<FerrowProcessHost> worker_host_;
  const int type_;
  int restart_count_ = 0;
  // Seconds since 1970. (Kept as a double: a float holds present-day times
  // only to 128 s, which would make every duration a multiple of that.)
  double telemetry_start_time_ = 0;
  base::WeakPtrFactory<FerrowDownloadTaskBase> weak_factory_{this};
};

#endif  // LAUNCHER_FERROW_DOWNLOAD_TASK_BASE_H_
