// JsonObject: an owned cJSON tree. Telemetry events are built by the entry
// points and handed to the sender with their ownership, so that an event can
// cross to the thread that sends it and is deleted exactly once, there.
#ifndef QV_POST_LOG_JSON_OBJECT_H_
#define QV_POST_LOG_JSON_OBJECT_H_

#include <cjson/cJSON.h>

#include <memory>

namespace qv_post_log {

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

using JsonObject = std::unique_ptr<cJSON, JsonDeleter>;

}  // namespace qv_post_log

#endif  // QV_POST_LOG_JSON_OBJECT_H_
