// Readers of the engine's callback JSON (see ferrow_sdk/ferrow_sdk.h):
//
//   on_progress  {"progress": 0..1, "speed": bytes/s, "bytes", "size", "cost": s}
//   on_finish    {"filepath", "error", "finished", "via", "size", "bytes"}
//
// The texts come from another library's threads and are read defensively:
// a text that is not JSON gives false; missing or mistyped members give
// their defaults. "bytes" and "size" are read exactly as 64-bit integers
// (from their decimal text, not through a double, once they pass 2^31 - 1).
//
// Thread: pure functions; any thread.
#ifndef FERROW_SRC_ENGINE_REPORT_H_
#define FERROW_SRC_ENGINE_REPORT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace ferrow {

struct ProgressReport {
  double progress = 0;
  int32_t speed = 0;  // bytes per second
  int64_t bytes = 0;
  int64_t size = 0;
  double cost = 0;  // seconds spent
};

struct FinishReport {
  std::string filepath;
  std::string error;
  bool finished = false;  // only a JSON true
  std::string via;
  bool has_size = false;
  bool has_bytes = false;
  int64_t size = 0;
  int64_t bytes = 0;
};

bool ParseProgressReport(std::string_view json, ProgressReport* report);
bool ParseFinishReport(std::string_view json, FinishReport* report);

}  // namespace ferrow

#endif  // FERROW_SRC_ENGINE_REPORT_H_
