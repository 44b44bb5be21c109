// The worker's log file "qv_ferrow.log" in its current directory (the
// launcher directory). The first line written in a process replaces the log
// of the previous run; from then on every message of the process log goes to
// the file only, one writer at a time (the main thread and the engine's
// callback threads both write).
//
//   WORKER_LOG("StartDownloadTask TaskJson:" << json);
#ifndef FERROW_SRC_WORKER_LOG_H_
#define FERROW_SRC_WORKER_LOG_H_

#include "base/logging.h"
#include "platform/program_names.h"

namespace ferrow {

inline constexpr const char* kWorkerLogFile = platform::kWorkerLogFile;

// Sets the process log up on the first call (thread-safe; later calls do
// nothing): file only, the old file emptied in place, --v/--vmodule applied.
// The worker calls it first thing, so that its console errors, which the
// launcher appends to the same file, are never emptied away.
void EnsureWorkerLog();

}  // namespace ferrow

// One warning line in the worker log, with the caller's source position.
#define WORKER_LOG(stream_expression) \
  do {                                \
    ::ferrow::EnsureWorkerLog();      \
    LOG(WARNING) << stream_expression; \
  } while (0)

#endif  // FERROW_SRC_WORKER_LOG_H_
