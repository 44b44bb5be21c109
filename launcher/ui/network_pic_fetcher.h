// NetworkPicFetcher: downloads the pictures of a NetWorkPic off the UI
// thread, so a slow or silent picture server never freezes the window.
//
//   fetcher->Fetch(url, base::TaskRunner::GetCurrentDefault(),
//                  base::BindOnceWeak(weak, &NetWorkPic::OnFetched, ...));
//
// The transfer follows the launcher's transport rules (net/curl_util.h: TLS
// verification with the deployment's ca_file, http/https only, connect and
// whole-request bounds), its body is capped (kMaxPictureBytes), and an HTTP
// status outside 2xx counts as a failure.
//
// Why a thread of its own: the launcher's background threads do not fit.
// "IOThread" carries the IPC traffic of the download worker and
// "ProcessLauncherThread" starts and ends child processes; a picture fetch
// may wait up to its whole-request bound, which must delay neither. The
// thread ("NetworkPicFetch") starts with the first fetch and ends with the
// fetcher; fetches run one after another.
//
// Thread: created, used and destroyed on one thread (the UI thread); the
// transfers run on the fetch thread. Destruction cancels a running transfer
// at once (curl_multi_wakeup) and joins the thread; replies that were not
// run yet stay posted and must therefore be bound to weak pointers.
#ifndef LAUNCHER_UI_NETWORK_PIC_FETCHER_H_
#define LAUNCHER_UI_NETWORK_PIC_FETCHER_H_

#include <cstddef>
#include <memory>
#include <string>

#include "base/callback.h"
#include "base/task_runner.h"

namespace base {
class Thread;
}

class NetworkPicFetcher {
 public:
  // Larger than any background picture a window needs (2560 x 1536 with
  // alpha is 15 MiB unpacked, far less as PNG); a bigger answer is not one.
  static constexpr size_t kMaxPictureBytes = 16u << 20;

  // ok: the body is the picture's bytes; !ok: the transfer failed (logged).
  using Reply = base::OnceCallback<void(bool ok, std::string body)>;

  NetworkPicFetcher();
  NetworkPicFetcher(const NetworkPicFetcher&) = delete;
  NetworkPicFetcher& operator=(const NetworkPicFetcher&) = delete;
  ~NetworkPicFetcher();

  // Downloads `url` on the fetch thread, then posts `reply` to
  // `reply_runner`. False (with a log line) when the fetch thread cannot
  // start; `reply` is dropped then.
  bool Fetch(std::string url, base::TaskRunnerRef reply_runner, Reply reply);

 private:
  struct Transfers;

  // Fetch thread. The body, or false on any failure.
  static bool Download(const std::string& url, Transfers* transfers, std::string* body);

  // Shared with the tasks queued on the fetch thread.
  std::shared_ptr<Transfers> transfers_;
  std::unique_ptr<base::Thread> thread_;
};

#endif  // LAUNCHER_UI_NETWORK_PIC_FETCHER_H_
