/*
 * Turns a queued address into picture bytes or a failure. Fetch posts a task that holds the shared
 * Transfers, Download drives one curl easy handle through the multi handle in it, and the outcome
 * is posted to the caller's runner. The destructor raises the cancelled flag, which the transfer
 * loop tests before each round.
 */
#include "launcher/ui/network_pic_fetcher.h"

#include <curl/curl.h>

#include <atomic>
#include <utility>

#include "base/logging.h"
#include "base/thread.h"
#include "net/capped_body.h"
#include "net/curl_util.h"

namespace {
constexpr char kThreadName[] = "NetworkPicFetch";
// How long the fetch thread sleeps in one wait for the network at most; a
// cancellation wakes it earlier.
constexpr int kPollMs = 1000;
}  // namespace

// The multi handle lets the UI thread wake a waiting transfer
// (curl_multi_wakeup is safe from any thread), so ending the fetcher never
// waits for the network.
struct NetworkPicFetcher::Transfers {
  Transfers() {
    // Comes before curl_multi_init, since libcurl's global setup has to precede its other calls.
    net::EnsureCurlInitialized();
    multi = curl_multi_init();
  }
  ~Transfers() {
    if (multi)
      curl_multi_cleanup(multi);
  }
  Transfers(const Transfers&) = delete;
  Transfers& operator=(const Transfers&) = delete;

  CURLM* multi = nullptr;
  std::atomic<bool> cancelled{false};
};

NetworkPicFetcher::NetworkPicFetcher() : transfers_(std::make_shared<Transfers>()) {}

NetworkPicFetcher::~NetworkPicFetcher() {
  // The flag is set before the wakeup; in the other order the woken loop could find it unset and
  // go back to sleep.
  transfers_->cancelled.store(true);
  if (transfers_->multi)
    curl_multi_wakeup(transfers_->multi);
  if (thread_)
    thread_->Stop();
}

bool NetworkPicFetcher::Fetch(std::string url, base::TaskRunnerRef reply_runner, Reply reply) {
  if (!thread_) {
    auto thread = std::make_unique<base::Thread>(kThreadName);
    if (!thread->Start()) {
      LOG(WARNING) << "NetWorkPic: the thread " << kThreadName << " did not start";
      return false;
    }
    // Stored only after a successful start, so a failed start is tried again by the next Fetch and
    // the destructor stops only a started thread.
    thread_ = std::move(thread);
  }
  // The result says whether the task was queued, not whether the download worked. The task
  // captures the Transfers and not `this`.
  return thread_->task_runner()->PostTask([transfers = transfers_, url = std::move(url),
                                           reply_runner = std::move(reply_runner),
                                           reply = std::move(reply)]() mutable {
    std::string body;
    const bool ok = Download(url, transfers.get(), &body);
    reply_runner->PostTask([reply = std::move(reply), ok, body = std::move(body)]() mutable {
      std::move(reply).Run(ok, std::move(body));
    });
  });
}

// static
bool NetworkPicFetcher::Download(const std::string& url, Transfers* transfers, std::string* body) {
  if (transfers->cancelled.load() || !transfers->multi)
    return false;
  net::CurlEasy curl;
  if (!curl || !net::ApplyRequestRules(curl.get()))
    return false;
  net::CappedBody capped(kMaxPictureBytes);
  capped.AttachTo(curl.get());
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);

  CURLM* multi = transfers->multi;
  if (curl_multi_add_handle(multi, curl.get()) != CURLM_OK) {
    LOG(WARNING) << "NetWorkPic " << url << ": curl_multi_add_handle failed";
    return false;
  }
  // Starts as an error, so leaving the loop without a CURLMSG_DONE message counts as a failure.
  CURLcode result = CURLE_ABORTED_BY_CALLBACK;
  int running = 1;
  while (!transfers->cancelled.load()) {
    if (curl_multi_perform(multi, &running) != CURLM_OK)
      break;
    if (!running) {
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg == CURLMSG_DONE && msg->easy_handle == curl.get())
          result = msg->data.result;
      }
      break;
    }
    // A wakeup sent just before this call is not lost: curl then lets the poll return at once.
    if (curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr) != CURLM_OK)
      break;
  }
  // The multi handle serves later fetches too, so the easy handle is detached before it is
  // destroyed on return.
  curl_multi_remove_handle(multi, curl.get());

  if (transfers->cancelled.load())
    return false;
  // Tested before the curl result, so an oversized answer is logged with its limit.
  if (capped.too_large()) {
    LOG(WARNING) << "NetWorkPic " << url << ": the answer is larger than " << kMaxPictureBytes
                 << " bytes, refused";
    return false;
  }
  if (result != CURLE_OK) {
    LOG(WARNING) << "NetWorkPic " << url << " failed: " << curl_easy_strerror(result);
    return false;
  }
  // To curl a 404 is a completed transfer, so the status needs its own check; after redirects it
  // is the last answer's.
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status < 200 || status > 299) {
    LOG(WARNING) << "NetWorkPic " << url << " answered " << status;
    return false;
  }
  *body = std::move(capped.data());
  return true;
}
