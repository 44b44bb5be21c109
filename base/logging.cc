/*
 * Formats log messages and routes them to a forwarder, a test sink, the log file or standard
 * error. A LogMessage gathers text in its stream and delivers it in its destructor: to the
 * forwarder if one is set, otherwise through WriteLine, which tries the sink before the configured
 * destinations. The destinations, the open file and the vmodule list are guarded by the lock in
 * LogState, while levels and hooks are atomics read without it.
 */
#include "base/logging.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/log_output.h"

namespace logging {
namespace {

struct VmoduleEntry {
  std::string pattern;
  int level;
};

// The file is owned here and closed by InitLogging, under the lock, so no writer can be using it
// at that moment.
struct LogState {
  std::mutex lock;
  unsigned dest = LOG_TO_STDERR;
  FILE* file = nullptr;
  std::vector<VmoduleEntry> vmodule;
};

LogState& State() {
  // Leaked on purpose: messages may be logged from at-exit handlers and from
  // threads that outlive static destruction.
  static LogState* state = new LogState;
  return *state;
}

std::atomic<int> g_min_level{LOGGING_INFO};
std::atomic<int> g_vlog_level{0};
// Lets GetVlogLevel skip the lock while there are no per-file overrides.
std::atomic<bool> g_has_vmodule{false};
std::atomic<LogSink> g_sink{nullptr};
std::atomic<LogForwarder> g_forwarder{nullptr};

// The whole text must match. On a mismatch the last star takes in one more character and matching
// resumes behind it: for "abcc" and "a*c", the star first takes "b", then "bc", and the final "c"
// matches.
bool MatchPattern(std::string_view text, std::string_view pattern) {
  // Iterative glob with '*' and '?', backtracking to the last star only.
  size_t t = 0, p = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++t;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  // Left-over stars match nothing, so "ipc*" accepts "ipc".
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

// Cuts at the first dot of the base name, so "/src/foo.test.cc" gives "foo". The result points
// into `file` and is valid only as long as that string.
std::string_view ModuleName(const char* file) {
  std::string_view name(file);
  size_t slash = name.find_last_of('/');
  if (slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  size_t dot = name.find('.');
  if (dot != std::string_view::npos)
    name = name.substr(0, dot);
  return name;
}

const char* BaseName(const char* file) {
  const char* slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}

// Takes the prefix and the text apart so that a long message (a worker logs
// its whole download command) is not copied again to be joined.
void WriteLine(LogSeverity severity, const std::string& prefix, std::string_view text) {
  // The sink replaces the destinations and is called without the lock held.
  if (LogSink sink = g_sink.load()) {
    sink(prefix + std::string(text));
    return;
  }
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if ((state.dest & LOG_TO_FILE) && state.file) {
    std::fwrite(prefix.data(), 1, prefix.size(), state.file);
    std::fwrite(text.data(), 1, text.size(), state.file);
    std::fputc('\n', state.file);
    // Flushed per line, since abort() need not write out buffered text and a fatal message would
    // be lost.
    std::fflush(state.file);
  }
  // Fatal lines reach standard error even when the destination is LOG_NONE or the file alone.
  if ((state.dest & LOG_TO_STDERR) || severity >= LOGGING_FATAL) {
    // One write keeps lines whole when other processes share the stream.
    internal::WriteLineToStderr(prefix, text);
  }
}

}  // namespace

bool InitLogging(const LoggingSettings& settings) {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  if (state.file) {
    std::fclose(state.file);
    state.file = nullptr;
  }
  state.dest = settings.logging_dest;
  if (!(settings.logging_dest & LOG_TO_FILE))
    return true;
  // Emptied in place rather than replaced: a parent may have handed this
  // process's standard error to the same file (opened for appending), and
  // those lines must keep landing in the file the log lines go to.
  state.file = internal::OpenLogFile(settings.log_file,
                                    settings.delete_old == DELETE_OLD_LOG_FILE);
  if (!state.file) {
    state.dest = LOG_TO_STDERR;
    return false;
  }
  return true;
}

bool IsLoggingToFile() {
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return (state.dest & LOG_TO_FILE) && state.file;
}

void SetMinLogLevel(LogSeverity level) {
  g_min_level = level;
}

LogSeverity GetMinLogLevel() {
  return g_min_level;
}

void SetVlogLevel(int level) {
  g_vlog_level = level;
}

void SetVmodule(const std::string& spec) {
  std::vector<VmoduleEntry> entries;
  size_t pos = 0;
  // After a trailing comma pos equals spec.size(); substr still accepts that and gives an empty
  // item, which is skipped.
  while (pos <= spec.size()) {
    size_t comma = spec.find(',', pos);
    std::string item =
        spec.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    // The last '=' splits, so a pattern may itself contain one.
    size_t eq = item.rfind('=');
    if (eq != std::string::npos && eq > 0) {
      char* end = nullptr;
      long level = std::strtol(item.c_str() + eq + 1, &end, 10);
      // The number must be present and fill the rest of the item: "foo=" and "foo=2x" are dropped
      // silently, without affecting the other items.
      if (end && *end == '\0' && end != item.c_str() + eq + 1)
        entries.push_back({item.substr(0, eq), static_cast<int>(level)});
    }
    if (comma == std::string::npos)
      break;
    pos = comma + 1;
  }
  LogState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  // The new list replaces the old one as a whole, so an empty spec removes the overrides.
  state.vmodule = std::move(entries);
  g_has_vmodule = !state.vmodule.empty();
}

int GetVlogLevel(const char* file) {
  if (g_has_vmodule.load()) {
    LogState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    std::string_view module = ModuleName(file);
    // The first matching entry wins, so order in the spec matters, and it may lower the level
    // below the global one.
    for (const VmoduleEntry& entry : state.vmodule) {
      if (MatchPattern(module, entry.pattern))
        return entry.level;
    }
  }
  return g_vlog_level;
}

std::string SeverityName(LogSeverity severity) {
  switch (severity) {
    case LOGGING_INFO:
      return "INFO";
    case LOGGING_WARNING:
      return "WARNING";
    case LOGGING_ERROR:
      return "ERROR";
    case LOGGING_FATAL:
      return "FATAL";
  }
  // VLOG(n) passes -n as the severity, so VLOG(2) prints as "VERBOSE2".
  if (severity < 0)
    return "VERBOSE" + std::to_string(-severity);
  return "UNKNOWN";
}

std::string FormatPrefix(LogSeverity severity, const char* file, int line) {
  const struct tm local = internal::LocalTime(std::time(nullptr));
  char stamp[32];
  // tm_mon counts from 0: tm_mon 2 with tm_mday 7 prints as "0307".
  std::snprintf(stamp, sizeof(stamp), "%02d%02d/%02d%02d%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  std::string prefix = "[";
  prefix += stamp;
  prefix += ':';
  prefix += SeverityName(severity);
  prefix += ':';
  prefix += BaseName(file);
  prefix += '(';
  prefix += std::to_string(line);
  prefix += ")] ";
  return prefix;
}

void SetLogSinkForTesting(LogSink sink) {
  g_sink = sink;
}

void SetLogForwarder(LogForwarder forward) {
  g_forwarder = forward;
}

// A minimum above LOGGING_FATAL still cannot silence fatal messages.
bool ShouldLog(LogSeverity severity) {
  return severity >= g_min_level.load() || severity >= LOGGING_FATAL;
}

// PLOG calls this while constructing the message, before the streamed operands are evaluated, so
// they cannot change the error that is reported.
int CurrentErrno() {
  return errno;
}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity)
    : file_(file), line_(line), severity_(severity) {}

LogMessage::LogMessage(const char* file, int line, LogSeverity severity, int err)
    : file_(file), line_(line), severity_(severity), append_errno_(true), errno_(err) {}

// Being fatal, the message aborts in the destructor. The closing ". " sets the condition apart
// from what the caller streams.
LogMessage::LogMessage(const char* file, int line, const char* check_condition)
    : file_(file), line_(line), severity_(LOGGING_FATAL) {
  stream_ << "Check failed: " << check_condition << ". ";
}

LogMessage::~LogMessage() {
  if (append_errno_)
    stream_ << ": " << std::strerror(errno_);
  // Taken after the errno text is added, since writing to the stream may invalidate the view.
  // Trailing newlines are trimmed because WriteLine adds its own.
  std::string_view text = stream_.view();
  while (!text.empty() && text.back() == '\n')
    text.remove_suffix(1);
  if (LogForwarder forward = g_forwarder.load()) {
    // A trimmed view is not null-terminated at its end, so the forwarder gets a copy that lives
    // until the call returns.
    forward(severity_, file_, line_, std::string(text).c_str());
  } else {
    WriteLine(severity_, FormatPrefix(severity_, file_, line_), text);
  }
  // Applies even when a forwarder or sink took the message.
  if (severity_ >= LOGGING_FATAL)
    std::abort();
}

}  // namespace logging
