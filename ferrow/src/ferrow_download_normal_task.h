// FerrowDownloadNormalTask: one download job of the worker, made from one
// start request. Its construction is the whole planning: it registers under
// the request's task id (so the launcher's stop and speed-limit requests
// reach it), copies the request into the worker's DownloadConfig, becomes
// the reporting interface of DownloadState, registers the engine callbacks,
// plans with DownloadPlanner (blocking fetches of the server lists) and
// hands the "download" command to the engine. It reports progress, output
// and finish under its task id (SendMsgToServerDelegate, from any thread).
//
// Servers out of reach (refused connections, time-outs, server errors) do
// not end the task: it plans again after the download road's waits
// (net::RetryBudget, the engine's rule for files) until the lists have not
// come for the no-progress budget. The waits are delayed tasks on the main
// loop, so stop requests are heard at once, and a stop ends the waiting.
// When the budget is spent, or a list came but cannot be read (a 404, bad
// gzip, unreadable XML, no files), the task reports a failed finish whose
// text names the cause, as a failed engine job does.
//
// Thread: created, used and destroyed on the main thread; the report
// operations may be called from the download engine's threads. Destruction
// detaches it from DownloadState first, so no engine callback reports
// through it afterwards; the engine's downloads go on.
#ifndef FERROW_SRC_FERROW_DOWNLOAD_NORMAL_TASK_H_
#define FERROW_SRC_FERROW_DOWNLOAD_NORMAL_TASK_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "base/task_runner.h"
#include "base/weak_ptr.h"
#include "ferrow/src/send_msg_to_server_delegate.h"
#include "ipc_protocol/listener.h"
#include "ipc_protocol/start_download_params.h"
#include "net/retry_budget.h"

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

  // Counts the job's entries and hands `command` to the engine; nothing
  // when `count` is 0 or `command` is empty.
  static void StartDownloadTask(const std::string& command, int count);

  // SendMsgToServerDelegate (any thread):
  void SendProgress(const IPC::DownloadProgress& progress) override;
  void SendOutput(int code, const std::u16string& text) override;
  void SendFinish(int code, const std::u16string& text) override;

 private:
  // Plans and issues the command; on a failure that waiting may heal, posts
  // the next try, else reports the failed finish.
  void PlanAndStart();
  // Clears the engine's queue and cancels its transfers (partial files stay
  // for the next start to continue); nothing is reported from then on.
  void StopDownload();
  // One limit shared by all the engine's connections; 0 lifts it.
  void SetSpeedLimit(int32_t limit_mb);

  // Messages waiting for the main loop, which sends them over the channel.
  // The engine reports every finished file, thousands a second for a game of
  // small files: those reports wait a moment and travel together (one task,
  // one write, one wake-up of the launcher); anything else goes at once and
  // takes the waiting ones with it, so the order stays.
  struct Outbox {
    std::mutex mutex;
    std::vector<std::unique_ptr<IPC::Message>> messages;
    bool flush_posted = false;
    bool delayed_flush_posted = false;
  };
  static void Flush(Outbox& outbox);

  // Queues `message` for the main loop; any thread. `may_wait`: a file's
  // report, which may wait for the next batch.
  void PostToChannel(std::unique_ptr<IPC::Message> message, bool may_wait = false);

  int32_t task_id_ = IPC::kRoutingIdNone;
  const std::shared_ptr<Outbox> outbox_ = std::make_shared<Outbox>();
  const base::TaskRunnerRef main_task_runner_;
  bool registered_ = false;

  // Planning's retries: the lists count as one item, which moves on when a
  // try reads more of the servers' documents than any before.
  net::RetryBudget list_retry_{false, net::RetryBudget::BudgetFromEnvironment()};
  int most_documents_ = 0;
  std::minstd_rand jitter_{std::random_device()()};

  // The next planning try; invalidated by a stop.
  base::WeakPtrFactory<FerrowDownloadNormalTask> weak_factory_{this};
};

#endif  // FERROW_SRC_FERROW_DOWNLOAD_NORMAL_TASK_H_
