// The engine's callback JSON as the worker reads it, and the arithmetic
// that turns the numbers into what the launcher shows.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ferrow/src/engine_callbacks.h"
#include "ferrow/src/engine_report.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ferrow::ProgressReport progress;
  if (ferrow::ParseProgressReport(text, &progress)) {
    EngineCallbacks::SpeedMb(static_cast<int32_t>(progress.speed));
  }
  ferrow::FinishReport finish;
  if (ferrow::ParseFinishReport(text, &finish) && finish.has_size && finish.has_bytes)
    EngineCallbacks::LocalCheckRestSeconds(static_cast<double>(finish.bytes) /
                                           static_cast<double>(finish.size));
  return 0;
}
