// FerrowDownloadTaskQvKaldor: downloads the whole game into the game
// directory, or repairs an installed one (the worker checks local files
// first and fetches what is missing or damaged either way; repair mode only
// changes the wording). The installation's finished mark is removed before
// the worker starts; when the worker reports the package complete, the task
// marks the installation finished again and watches the install state on
// ticks until the main window can offer the next step.
//
// Thread: UI thread. Owned by the TaskMgr.
#ifndef LAUNCHER_FERROW_DOWNLOAD_TASK_QV_KALDOR_H_
#define LAUNCHER_FERROW_DOWNLOAD_TASK_QV_KALDOR_H_

#include <string>

#include "launcher/ferrow_download_task_base.h"

class FerrowDownloadTaskQvKaldor : public FerrowDownloadTaskBase {
 public:
  explicit FerrowDownloadTaskQvKaldor(FerrowProcessDelegate* delegate);
  ~FerrowDownloadTaskQvKaldor() override;

  void Start() override;
  void Stop() override;
  void OnFerrowDownloadProgressInfo(const IPC::DownloadProgress& report) override;
  void OnFerrowDownloadFinishInfo(int type, const std::u16string& text) override;
  std::string DisplayVersion(const std::string& version) const override;
  void OnTick() override;
  void SetSpeedLimit(int mb_per_second) override;
  // MB/s, 0: none.
  int speed_limit() const { return speed_limit_; }
  std::string GetCancelPrompt() override;

  bool finished() const { return finished_; }

  // The progress line for one progress report (UTF-8).
  static std::string ProgressText(const IPC::DownloadProgress& report, int speed_limit,
                                  bool repair);

 private:
  // bytes done / total × 100 of the last report; -1 before any total is known.
  float BytesPercentage() const;

  bool finished_ = false;
  int wait_ticks_ = 0;
  int speed_limit_ = 0;
};

#endif  // LAUNCHER_FERROW_DOWNLOAD_TASK_QV_KALDOR_H_
