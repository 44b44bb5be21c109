// The launcher's binding to the crash-reporter library (libBrakwell_PC3.so
// in the launcher directory). The library is loaded by absolute path on the
// first StartCrashReporter() call; when it is missing or cannot be loaded,
// crash reporting stays off for the run and the launcher goes on without
// it: every call then returns false.
//
// StartCrashReporter runs on the UI thread during start-up, before other
// threads exist (it changes the current directory for a moment); the two
// report calls run on their caller's thread and only queue the report: the
// library uploads it on its upload thread. The library's log lines go to
// the launcher's process log. StopCrashReporter ends the upload thread on
// the launcher's way out, before anything global is torn down.
#ifndef CRASH_BINDING_CRASH_REPORTER_BINDING_H_
#define CRASH_BINDING_CRASH_REPORTER_BINDING_H_

#include <filesystem>
#include <string>
#include <vector>

#include "base/time.h"

class MyCrashHandler;

// Loads and configures the crash reporter from `launcher_dir` and starts
// crash handling. True when crash reporting is on. Calls after a success
// return true at once; calls after a failure try again.
bool StartCrashReporter(const std::filesystem::path& launcher_dir);

// Sends the marker report "omnivo  qv4Omnivo  " + `text` (attachment
// "run_game.dat", category "OTHER"). False when crash reporting is off or the
// attachment was refused.
bool ReportEventToCrashReporter(const std::string& text);

// Sends one report carrying the files at `paths` (UTF-8) as attachments in
// the given order, each named after its last path component. Files the
// library refuses (missing, unreadable) are left out. False when crash
// reporting is off, the list is empty or no file was accepted.
bool ReportFilesToCrashReporter(const std::vector<std::string>& paths);

// Gives uploads under way up to `grace` to finish, then aborts what is
// still running (it stays queued for the next start) and joins the upload
// thread. Reports posted later are not sent in this run.
void StopCrashReporter(base::TimeDelta grace);

// Tests: the loaded handler once StartCrashReporter succeeded, else null.
MyCrashHandler* GetCrashHandlerForTesting();

#endif  // CRASH_BINDING_CRASH_REPORTER_BINDING_H_
