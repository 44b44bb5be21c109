// TelemetrySender: completes telemetry events with the sender's keys and the
// device facts, writes each to the process log and posts it to the
// telemetry endpoint over HTTP(S).
//
// Threads: Post() and Send() may be called on any thread. Post() without a
// time-out returns at once: the event is built, logged and posted on a
// detached thread of its own, and the caller never learns the outcome.
// The sender's options live in a block shared with those threads, so a
// sender may be destroyed while its events are still in flight.
//
// Process exit: the first detached send registers an exit handler that waits
// up to kExitWait for the events still in flight, so a "quit" event posted
// just before the process ends normally gets out, while a server that does
// not answer delays the exit by at most that long. A process that ends
// without running exit handlers (_exit, a crash) drops them.
//
//   qv_post_log::TelemetrySender sender({.endpoint = "https://..."});
//   sender.Post("qv4Omnivo", std::move(event), /*timeout_seconds=*/0);
#ifndef QV_POST_LOG_TELEMETRY_SENDER_H_
#define QV_POST_LOG_TELEMETRY_SENDER_H_

#include <functional>
#include <memory>
#include <string>

#include "base/time.h"
#include "qv_post_log/device_facts.h"
#include "qv_post_log/json_object.h"

namespace qv_post_log {

// How long process exit waits for events still in flight.
inline constexpr base::TimeDelta kExitWait{2000};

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
  };

  explicit TelemetrySender(Options options);
  TelemetrySender(const TelemetrySender&) = delete;
  TelemetrySender& operator=(const TelemetrySender&) = delete;
  ~TelemetrySender();

  // With `timeout_seconds` > 0, sends on the calling thread and the time-out
  // bounds the transfer; otherwise sends on a new detached thread.
  void Post(const std::string& type_tag, JsonObject event, int timeout_seconds);

  // Sends on the calling thread: adds the sender's keys, prints the event,
  // logs it and posts it. Failures go to standard error only.
  void Send(const std::string& type_tag, JsonObject event, int timeout_seconds);

  // The sender the entry points use: the deployment's HTTPS telemetry
  // endpoint and "qv_download.log" beside the program (the launcher
  // directory), whatever directory the program was started from.
  static TelemetrySender& Default();

  // Makes `sender` (borrowed; nullptr restores the real one) the sender the
  // entry points use. Not safe while events are being posted concurrently.
  static void SetDefaultForTesting(TelemetrySender* sender);

 private:
  struct Shared;
  static void SendWith(Shared& shared,
                       const std::string& type_tag,
                       JsonObject event,
                       int timeout_seconds);

  std::shared_ptr<Shared> shared_;
};

// Waits up to `timeout` until no event posted by any sender is in flight.
// True when none is left.
bool WaitForPendingTelemetry(base::TimeDelta timeout);

// Events currently in flight on detached threads.
int PendingTelemetryCount();

}  // namespace qv_post_log

#endif  // QV_POST_LOG_TELEMETRY_SENDER_H_
