// TelemetrySender: completes telemetry events with the sender's keys and the
// device facts, writes each to the process log and posts it to the
// telemetry endpoint over HTTP(S).
//
// Threads: Post() and Send() may be called on any thread. Post() without a
// time-out returns at once: the event joins the sender's queue, and the
// sender's one thread ("TelemetrySend", started by the first such post)
// builds, logs and posts the queued events one after another, in the order
// they were posted, over one kept connection (one libcurl handle, so the
// TLS session to the endpoint is reused between events). The caller never
// learns the outcome. At most Options::max_queued events wait; a post to a
// full queue drops the oldest waiting event, with one log line.
//
// The sender owns its thread. Stop() ends it in a bounded time: the queue
// gets `grace` to go out, then the transfer in flight is aborted (through
// libcurl's progress callback), what still waits is dropped, and the thread
// is joined. The launcher stops the default sender itself before it tears
// anything global down; for programs that do not, the first queued post
// registers an exit handler that does it (kExitWait) before libcurl's and
// OpenSSL's own exit handlers run. A process that ends without running exit
// handlers (_exit, a crash) drops what is queued.
//
//   qv_post_log::TelemetrySender sender({.endpoint = "https://..."});
//   sender.Post("qv4Omnivo", std::move(event), /*timeout_seconds=*/0);
//   sender.Stop(qv_post_log::kExitWait);
#ifndef QV_POST_LOG_TELEMETRY_SENDER_H_
#define QV_POST_LOG_TELEMETRY_SENDER_H_

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "base/time.h"
#include "qv_post_log/device_facts.h"
#include "qv_post_log/json_object.h"

namespace qv_post_log {

// How long process exit gives the queued events before it aborts them.
inline constexpr base::TimeDelta kExitWait{2000};

// Events that may wait for the sender thread: a run raises a few dozen at
// most (start, quit, a progress event every tenth percent, failures).
inline constexpr size_t kMaxQueuedEvents = 64;

// The launcher's log, in its working directory (the launcher directory).
inline constexpr char kLauncherLogFile[] = "qv_download.log";

class TelemetrySender {
 public:
  struct Options {
    // Where events are posted.
    std::string endpoint;
    // The process log is pointed at this file (an old one deleted) by the
    // first event this sender sends; empty leaves the process log alone.
    std::string log_file = kLauncherLogFile;
    // Reads the device facts; CollectDeviceFacts when empty.
    std::function<DeviceFacts()> collect_facts;
    // Events that may wait for the sender thread (at least 1).
    size_t max_queued = kMaxQueuedEvents;
  };

  explicit TelemetrySender(Options options);
  TelemetrySender(const TelemetrySender&) = delete;
  TelemetrySender& operator=(const TelemetrySender&) = delete;
  // Stop(kExitWait).
  ~TelemetrySender();

  // With `timeout_seconds` > 0, sends on the calling thread and the time-out
  // bounds the transfer; otherwise queues the event for the sender thread.
  // After Stop() queued posts are dropped.
  void Post(const std::string& type_tag, JsonObject event, int timeout_seconds);

  // Sends on the calling thread: adds the sender's keys, prints the event,
  // logs it and posts it. Failures go to the log only.
  void Send(const std::string& type_tag, JsonObject event, int timeout_seconds);

  // Ends the sender thread (see the file comment): the queue may go out for
  // up to `grace`, then the transfer in flight is aborted, the rest is
  // dropped and the thread joined. True when every queued event was sent
  // (or failed on its own) within `grace`. Later calls return at once.
  bool Stop(base::TimeDelta grace);

  // The sender the entry points use: the deployment's HTTPS telemetry
  // endpoint; the process log is left to the program (the launcher points
  // it at "qv_download.log" beside itself as soon as it runs alone).
  static TelemetrySender& Default();

  // Makes `sender` (borrowed; nullptr restores the real one) the sender the
  // entry points use. Not safe while events are being posted concurrently.
  static void SetDefaultForTesting(TelemetrySender* sender);

 private:
  struct Shared;

  std::shared_ptr<Shared> shared_;
};

// Stops the real default sender, if it was ever used (see Stop()). The
// launcher calls it on its way out, before any global clean-up.
bool StopDefaultTelemetry(base::TimeDelta grace);

// Waits up to `timeout` until no event posted by any sender is queued or in
// flight. True when none is left.
bool WaitForPendingTelemetry(base::TimeDelta timeout);

// Events currently queued or in flight, across all senders.
int PendingTelemetryCount();

}  // namespace qv_post_log

#endif  // QV_POST_LOG_TELEMETRY_SENDER_H_
