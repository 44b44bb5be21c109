// Catching crashes: handlers for the fatal signals that write a crash report
// into the queue folder and then let the process end as it would have.
//
// Inside a signal handler almost nothing is allowed: no allocation, no
// locks, no stdio. Everything that can be prepared is prepared beforehand
// in a CrashReportTemplate (the folder, the boundary, the parameter and
// custom-field parts), published through an atomic pointer whenever it
// changes; the handler itself formats numbers into stack buffers, writes
// with write(2), gets the backtrace from backtrace_symbols_fd, copies
// /proc/self/maps (so addresses can be symbolised later) and renames the
// finished file into place.
//
// The handler runs on an alternate signal stack for the thread that
// installed it (so a stack overflow there is still reported); other threads
// get one only if they set it up themselves. When a second thread crashes
// while the first is writing, it waits for the first to end the process.
// After the report, the previous handlers come back (another tool's, such as
// a sanitizer's, or the default) and the signal is delivered again, so exit
// status and core dumps stay what they would be without us.
//
// Catching crashes is the one part of the crash reporter that is made of the
// system's own mechanism: crash_signal_handler_posix.cc holds the POSIX
// signal handlers; another system brings its own file behind this header.
#ifndef CRASH_REPORTER_CRASH_SIGNAL_HANDLER_H_
#define CRASH_REPORTER_CRASH_SIGNAL_HANDLER_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crash_reporter/my_crash_handler.h"

namespace brakwell {

struct CrashReportTemplate {
  std::string queue_dir;  // absolute, no trailing slash
  std::string boundary;
  std::string header_line;     // EntryHeaderLine(boundary)
  std::string common_fields;   // kind, category, parameters, custom fields
  std::string backtrace_part;  // FilePartHeader for "backtrace.txt"
  std::string maps_part;       // FilePartHeader for "maps.txt"
  std::string closing;         // ClosingDelimiter(boundary)
};

// Makes `report` the template of future crash reports. Templates are kept
// until the process ends, because a crash on another thread may be reading
// the previous one right now.
void PublishCrashTemplate(std::unique_ptr<CrashReportTemplate> report);

void SetCrashCallbackForSignals(MyCrashHandler::CrashCallback callback);

// Installs the handlers (once per process). Returns true when they are in
// place.
bool InstallCrashSignalHandlers();

// Async-signal-safe number formatting: `value` in `base` (10 or 16, lower
// case) with at least `min_digits` digits (zero-padded) into `out`, NUL
// terminated. Returns the number of characters, or 0 when `out` is too small.
size_t FormatUnsignedForSignal(uint64_t value,
                               unsigned base,
                               size_t min_digits,
                               char* out,
                               size_t out_size);

// "SIGSEGV" for 11 and so on; "SIGNAL" for signals not handled here.
const char* CrashSignalName(int signal_number);

}  // namespace brakwell

#endif  // CRASH_REPORTER_CRASH_SIGNAL_HANDLER_H_
