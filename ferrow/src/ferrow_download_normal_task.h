// FerrowDownloadNormalTask: one download job of the worker, made from one
// start request. It registers under the request's task id, so the launcher's
// stop and speed-limit requests reach it, and it reports progress, output and
// finish under that id (SendMsgToServerDelegate, from any thread).
//
// Thread: created, used and destroyed on the main thread; the report
// operations may be called from the download engine's threads.
#ifndef FERROW_SRC_FERROW_DOWNLOAD_NORMAL_TASK_H_
#define FERROW_SRC_FERROW_DOWNLOAD_NORMAL_TASK_H_

#include <cstdint>

#include "base/task_runner.h"
#include "ferrow/src/send_msg_to_server_delegate.h"
#include "ipc_protocol/listener.h"
#include "ipc_protocol/start_download_params.h"

class FerrowDownloadNormalTask : public IPC::Listener, public SendMsgToServerDelegate {
 public:
  explicit FerrowDownloadNormalTask(const IPC::StartDownloadParams& params);
  FerrowDownloadNormalTask(const FerrowDownloadNormalTask&) = delete;
  FerrowDownloadNormalTask& operator=(const FerrowDownloadNormalTask&) = delete;
  // Removes the route; downloads already handed to the engine go on.
  ~FerrowDownloadNormalTask() override;

  int32_t task_id() const { return task_id_; }
  bool registered() const { return registered_; }

  // IPC::Listener: stop and speed-limit requests.
  bool OnMessageReceived(const IPC::Message& message) override;

  // SendMsgToServerDelegate (any thread):
  void SendProgress(const IPC::DownloadProgress& progress) override;
  void SendOutput(int code, const std::u16string& text) override;
  void SendFinish(int code, const std::u16string& text) override;

 private:
  // Posts `message` to the main loop, which sends it over the channel.
  void PostToChannel(std::unique_ptr<IPC::Message> message);

  const base::TaskRunnerRef main_task_runner_;
  const int32_t task_id_;
  bool registered_ = false;
};

#endif  // FERROW_SRC_FERROW_DOWNLOAD_NORMAL_TASK_H_
