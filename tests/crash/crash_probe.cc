// A stand-in for the launcher in crash-reporter tests: starts crash
// reporting through the launcher's own binding, does one thing, and waits
// for the library's uploads before it exits.
//
//   crash_probe LAUNCHER_DIR start            (uploads what earlier runs queued)
//   crash_probe LAUNCHER_DIR files PATH...    (ReportFilesToCrashReporter)
//   crash_probe LAUNCHER_DIR event TEXT       (ReportEventToCrashReporter)
//   crash_probe LAUNCHER_DIR crash            (a real segmentation fault)
//
// Exit codes: 0 done, 2 usage, 3 crash reporting off, 4 a report call
// returned false, 5 uploads still running after 30 s.
#include <signal.h>

#include <cstdio>
#include <string>
#include <vector>

#include "crash_reporter/my_crash_handler.h"
#include "utils/crash_reporter_binding.h"

namespace {

// Read at run time, so the compiler cannot see the null pointer coming.
int* volatile g_nowhere = nullptr;

[[gnu::noinline]] void CrashNow() {
  *g_nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc < 3)
    return 2;
  const std::string command = argv[2];
  if (!StartCrashReporter(argv[1]))
    return 3;
  bool ok = true;
  if (command == "files") {
    ok = ReportFilesToCrashReporter(std::vector<std::string>(argv + 3, argv + argc));
  } else if (command == "event" && argc == 4) {
    ok = ReportEventToCrashReporter(argv[3]);
  } else if (command == "crash") {
    CrashNow();
  } else if (command != "start") {
    return 2;
  }
  std::fflush(stdout);
  if (!GetCrashHandlerForTesting()->WaitForUploads(30000))
    return 5;
  return ok ? 0 : 4;
}
