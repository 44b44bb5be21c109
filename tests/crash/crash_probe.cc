// A stand-in for the launcher in crash-reporter tests: logs to
// "qv_download.log" in its current directory as the launcher does, starts
// crash reporting through the launcher's own binding, does one thing, and
// waits for the library's uploads before it exits.
//
//   crash_probe LAUNCHER_DIR start            (uploads what earlier runs queued)
//   crash_probe LAUNCHER_DIR files PATH...    (ReportFilesToCrashReporter)
//   crash_probe LAUNCHER_DIR event TEXT       (ReportEventToCrashReporter)
//   crash_probe LAUNCHER_DIR crash            (a real segmentation fault)
//   crash_probe LAUNCHER_DIR quit PATH        (reports PATH, exits 1 s later
//                                              without waiting for the upload)
//
// Exit codes: 0 done, 2 usage, 3 crash reporting off, 4 a report call
// returned false, 5 uploads still running after 30 s.
#include <signal.h>
#include <sys/mman.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/logging.h"
#include "crash_binding/crash_reporter_binding.h"
#include "crash_reporter/my_crash_handler.h"

namespace {

// A store into a page nobody may touch: a real fault, which sanitizers let
// through to the signal handlers (they stop a store through null earlier).
[[gnu::noinline]] void CrashNow() {
  void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  *static_cast<volatile int*>(page) = 1;
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  if (argc < 3)
    return 2;
  const std::string command = argv[2];
  logging::InitLogging({logging::LOG_TO_FILE, "qv_download.log", logging::DELETE_OLD_LOG_FILE});
  if (!StartCrashReporter(argv[1]))
    return 3;
  bool ok = true;
  if (command == "files") {
    ok = ReportFilesToCrashReporter(std::vector<std::string>(argv + 3, argv + argc));
  } else if (command == "event" && argc == 4) {
    ok = ReportEventToCrashReporter(argv[3]);
  } else if (command == "crash") {
    CrashNow();
  } else if (command == "quit" && argc == 4) {
    ok = ReportFilesToCrashReporter({argv[3]});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return ok ? 0 : 4;
  } else if (command != "start") {
    return 2;
  }
  std::fflush(stdout);
  if (!GetCrashHandlerForTesting()->WaitForUploads(30000))
    return 5;
  return ok ? 0 : 4;
}
