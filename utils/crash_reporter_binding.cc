#include "utils/crash_reporter_binding.h"

#include "base/logging.h"

// The crash-reporter library does not ship yet; until it does, crash
// reporting is off and every call says so by returning false.
bool StartCrashReporter(const std::filesystem::path& launcher_dir) {
  LOG(WARNING) << "crash reporting is off: no crash-reporter library in " << launcher_dir;
  return false;
}

bool ReportEventToCrashReporter(const std::string& text) {
  return false;
}

bool ReportFilesToCrashReporter(const std::vector<std::string>& paths) {
  return false;
}
