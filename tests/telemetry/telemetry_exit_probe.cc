// Posts one "quit" event and returns from main at once, as the launcher does
// at the end of its run. Used by the end-to-end tests to see what process
// exit does to an event still in flight.
//
//   telemetry_exit_probe <deployment file>
#include <stdlib.h>

#include "base/logging.h"
#include "platform/paths.h"
#include "qv_post_log/qv_post_log.h"
#include "qv_post_log/telemetry_sender.h"

int main(int argc, char** argv) {
  if (argc != 2)
    return 2;
  setenv("QV_DEPLOYMENT_FILE", argv[1], 1);
  // The launcher's log, set up as the launcher does at its start: beside
  // the program, whichever folder it was started from.
  logging::InitLogging({logging::LOG_TO_FILE,
                        (platform::GetExecutableDir() / qv_post_log::kLauncherLogFile).string(),
                        logging::DELETE_OLD_LOG_FILE});
  PostLauncherEvent("new_launcher", "quit", "");
  return 0;
}
