// Posts one "quit" event and returns from main at once, as the launcher does
// at the end of its run. Used by the end-to-end tests to see what process
// exit does to an event still in flight.
//
//   telemetry_exit_probe <deployment file>
#include <stdlib.h>

#include "qv_post_log/qv_post_log.h"

int main(int argc, char** argv) {
  if (argc != 2)
    return 2;
  setenv("QV_DEPLOYMENT_FILE", argv[1], 1);
  PostLauncherEvent("new_launcher", "quit", "");
  return 0;
}
