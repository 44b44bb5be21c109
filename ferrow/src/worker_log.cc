/*
 * Configures the process-wide log once: verbosity switches are applied first, then logging is
 * opened on the file, and concurrent first callers block in call_once until both are done.
 */
#include "ferrow/src/worker_log.h"

#include <cstdlib>
#include <mutex>

#include "base/command_line.h"

namespace ferrow {

void EnsureWorkerLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Without an initialized command line the verbosity switches are skipped, but the log file is
    // still set up.
    if (base::CommandLine::InitializedForCurrentProcess()) {
      const base::CommandLine& command_line = *base::CommandLine::ForCurrentProcess();
      if (command_line.HasSwitch("v"))
        logging::SetVlogLevel(std::atoi(command_line.GetSwitchValueASCII("v").c_str()));
      if (command_line.HasSwitch("vmodule"))
        logging::SetVmodule(command_line.GetSwitchValueASCII("vmodule"));
    }
    logging::LoggingSettings settings;
    settings.logging_dest = logging::LOG_TO_FILE;
    settings.log_file = kWorkerLogFile;
    settings.delete_old = logging::DELETE_OLD_LOG_FILE;
    logging::InitLogging(settings);
  });
}

}  // namespace ferrow
