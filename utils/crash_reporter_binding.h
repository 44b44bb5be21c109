// The launcher's binding to the crash-reporter library, loaded on first use.
// Without the library the launcher runs on with crash reporting off.
#ifndef UTILS_CRASH_REPORTER_BINDING_H_
#define UTILS_CRASH_REPORTER_BINDING_H_

#include <filesystem>
#include <string>
#include <vector>

// Starts crash reporting for the process. False when the reporter is off.
bool StartCrashReporter(const std::filesystem::path& launcher_dir);
// Posts a report carrying `text` as its category.
bool ReportEventToCrashReporter(const std::string& text);
// Posts a report with the given files attached.
bool ReportFilesToCrashReporter(const std::vector<std::string>& paths);

#endif  // UTILS_CRASH_REPORTER_BINDING_H_
