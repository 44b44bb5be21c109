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

namespace ferrow {

inline constexpr char kWorkerLogFile[] = "qv_ferrow.log";

// Sets the process log up on the first call (thread-safe; later calls do
// nothing): file only, the old file deleted, --v/--vmodule applied.
void EnsureWorkerLog();

}  // namespace ferrow

// One warning line in the worker log, with the caller's source position.
#define WORKER_LOG(stream_expression) \
  do {                                \
    ::ferrow::EnsureWorkerLog();      \
    LOG(WARNING) << stream_expression; \
  } while (0)

#endif  // FERROW_SRC_WORKER_LOG_H_
