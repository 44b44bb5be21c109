// Where logging.cc's lines go, said once per system (log_output_posix.cc):
// the log file, standard error and the local clock. Internal to logging.cc.
#ifndef BASE_LOG_OUTPUT_H_
#define BASE_LOG_OUTPUT_H_

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string_view>

namespace logging {
namespace internal {

// Opens `path` for appending lines (created when missing, emptied in place
// when `truncate`), not inherited by child processes. Null when it cannot.
FILE* OpenLogFile(const std::filesystem::path& path, bool truncate);

// Writes prefix, text and a newline to standard error in one system call,
// so lines stay whole when other processes share the stream.
void WriteLineToStderr(std::string_view prefix, std::string_view text);

// The local time of `when`; thread-safe.
struct tm LocalTime(time_t when);

}  // namespace internal
}  // namespace logging

#endif  // BASE_LOG_OUTPUT_H_
