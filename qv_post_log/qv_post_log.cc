/*
 * Builds launcher events as cJSON objects and moves them into the default sender. Both event
 * builders go through PostTelemetry with a time-out of 0, which selects the sender's queue;
 * SendTelemetry bypasses that queue and finishes the transfer before returning.
 */
#include "qv_post_log/qv_post_log.h"

#include <utility>

#include "qv_post_log/telemetry_sender.h"

using qv_post_log::JsonObject;
using qv_post_log::TelemetrySender;

int PostLauncherEvent(const std::string& op_code,
                      const std::string& msg,
                      const std::string& detail) {
  JsonObject event(cJSON_CreateObject());
  // Out of memory: the event is dropped, and the 0 returned is the same as for a queued one.
  if (!event)
    return 0;
  cJSON_AddStringToObject(event.get(), "op_code", op_code.c_str());
  cJSON_AddStringToObject(event.get(), "msg", msg.c_str());
  cJSON_AddStringToObject(event.get(), "detail", detail.c_str());
  return PostTelemetry(kLauncherTelemetryType, std::move(event), 0);
}

int PostDownloadMetrics(const std::string& op_code,
                        int use_time,
                        float progress,
                        double cur_speed_kb,
                        int total_time) {
  JsonObject event(cJSON_CreateObject());
  if (!event)
    return 0;
  cJSON_AddStringToObject(event.get(), "op_code", op_code.c_str());
  // A 0 is left out just like -1: use_time 0 with progress 0.5 yields "progress" but no
  // "use_time".
  if (use_time >= 1)
    cJSON_AddNumberToObject(event.get(), "use_time", use_time);
  if (progress > 0)
    cJSON_AddNumberToObject(event.get(), "progress", progress);
  if (cur_speed_kb > 0)
    cJSON_AddNumberToObject(event.get(), "cur_speed_kb", cur_speed_kb);
  if (total_time >= 1)
    cJSON_AddNumberToObject(event.get(), "total_time", total_time);
  return PostTelemetry(kLauncherTelemetryType, std::move(event), 0);
}

int PostTelemetry(const std::string& type_tag, JsonObject event, int timeout_seconds) {
  TelemetrySender::Default().Post(type_tag, std::move(event), timeout_seconds);
  return 0;
}

void SendTelemetry(const std::string& type_tag, JsonObject event, int timeout_seconds) {
  // Each call opens its own curl handle, and WaitForPendingTelemetry does not count the event.
  TelemetrySender::Default().Send(type_tag, std::move(event), timeout_seconds);
}
