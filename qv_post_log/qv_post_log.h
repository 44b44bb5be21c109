// The launcher's telemetry entry points: events about what happens to the
// launcher (start, quit, failures, full-package download progress) for the
// maker's data-collection endpoint.
//
// Each entry point builds the event's own keys and hands the event to the
// default TelemetrySender (telemetry_sender.h), which adds the device facts,
// logs it and posts it on its sender thread, in the order of the posts. They may be called on any
// thread, never block, and always return 0: the caller never learns the
// outcome.
//
//   PostLauncherEvent("new_launcher", "start", "");
//   PostDownloadMetrics("fullbag_download_progress", seconds, percent, mb_per_s * 1024, -1);
#ifndef QV_POST_LOG_QV_POST_LOG_H_
#define QV_POST_LOG_QV_POST_LOG_H_

#include <string>

#include "qv_post_log/json_object.h"

// The type tag every event of the launcher carries.
inline constexpr char kLauncherTelemetryType[] = "qv4Omnivo";

// {"op_code", "msg", "detail"}; texts are UTF-8.
int PostLauncherEvent(const std::string& op_code,
                      const std::string& msg,
                      const std::string& detail);

// "op_code" and the numbers that are given: "use_time" and "total_time" when
// at least 1, "progress" and "cur_speed_kb" when greater than 0 (callers pass
// -1 for a value they do not give).
int PostDownloadMetrics(const std::string& op_code,
                        int use_time,
                        float progress,
                        double cur_speed_kb,
                        int total_time);

// Hands `event` to the default sender: sent on the calling thread with the
// transfer bounded by `timeout_seconds` when that is greater than 0, else
// queued for the sender thread.
int PostTelemetry(const std::string& type_tag, qv_post_log::JsonObject event, int timeout_seconds);

// Sends `event` on the calling thread through the default sender.
void SendTelemetry(const std::string& type_tag, qv_post_log::JsonObject event, int timeout_seconds);

#endif  // QV_POST_LOG_QV_POST_LOG_H_
