// Process log. One line per message:
//   [MMDD/HHMMSS:SEVERITY:file.cc(line)] text
// Messages go to standard error until InitLogging() chooses another destination;
// it may be called again at any time (the launcher switches to its log file on
// the first telemetry event, the worker on its first log line). Writers on any
// thread are serialised by one lock, so lines never interleave.
//
//   LOG(WARNING) << "pipe error: " << err;
//   PLOG(ERROR) << "open " << path;          // appends ": <strerror(errno)>"
//   CHECK(thread->Start()) << "cannot start";  // fatal when false
//
// FATAL messages (and failed CHECKs) are written, flushed and end the process
// with abort(), so a core dump or the crash reporter sees the stack.
#ifndef BASE_LOGGING_H_
#define BASE_LOGGING_H_

#include <sstream>
#include <string>

namespace logging {

using LogSeverity = int;
inline constexpr LogSeverity LOGGING_VERBOSE = -1;
inline constexpr LogSeverity LOGGING_INFO = 0;
inline constexpr LogSeverity LOGGING_WARNING = 1;
inline constexpr LogSeverity LOGGING_ERROR = 2;
inline constexpr LogSeverity LOGGING_FATAL = 3;

enum LoggingDestination : unsigned {
  LOG_NONE = 0,
  LOG_TO_FILE = 1 << 0,
  LOG_TO_STDERR = 1 << 1,
  LOG_TO_ALL = LOG_TO_FILE | LOG_TO_STDERR,
};

enum OldFileDeletionState { APPEND_TO_OLD_LOG_FILE, DELETE_OLD_LOG_FILE };

struct LoggingSettings {
  unsigned logging_dest = LOG_TO_STDERR;
  // Relative names resolve against the current directory at the time of the
  // call, as the process's other relative file names do.
  std::string log_file;
  // DELETE_OLD_LOG_FILE empties an existing file (in place) before the first
  // line.
  OldFileDeletionState delete_old = APPEND_TO_OLD_LOG_FILE;
};

// (Re)configures where messages go. Returns false (and keeps logging to
// standard error) when the file cannot be opened.
bool InitLogging(const LoggingSettings& settings);

// True while messages go to a log file. Lines meant for the file only (a
// library's trace) are dropped, not sent to standard error, while false.
bool IsLoggingToFile();

// Messages below this severity are dropped. Default: LOGGING_INFO.
void SetMinLogLevel(LogSeverity level);
LogSeverity GetMinLogLevel();

// Verbose logging (VLOG): the global level from --v, per-file overrides from
// --vmodule=pattern=N,... where a pattern matches the file's base name without
// extension and may use '*' and '?'.
void SetVlogLevel(int level);
void SetVmodule(const std::string& spec);
int GetVlogLevel(const char* file);

// Name of a severity as printed in the prefix ("WARNING", "VERBOSE1").
std::string SeverityName(LogSeverity severity);

// Formats the prefix for a message at the current local time.
std::string FormatPrefix(LogSeverity severity, const char* file, int line);

// Test hook: receives every formatted line (without the newline) instead of the
// configured destinations while set. Not thread-safe to change concurrently
// with logging.
using LogSink = void (*)(const std::string& line);
void SetLogSinkForTesting(LogSink sink);

// Hands every message (severity, source file and line, text) to `forward`
// instead of this copy's own destinations; null puts them back. For a
// loadable library that carries its own copy of this code: its lines then
// land in its host's log.
using LogForwarder = void (*)(LogSeverity severity, const char* file, int line, const char* text);
void SetLogForwarder(LogForwarder forward);

class LogMessage {
 public:
  LogMessage(const char* file, int line, LogSeverity severity);
  // For PLOG: ": <strerror(err)>" is appended to the text.
  LogMessage(const char* file, int line, LogSeverity severity, int err);
  // For CHECK: the failed condition becomes part of the text.
  LogMessage(const char* file, int line, const char* check_condition);
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;
  ~LogMessage();

  std::ostream& stream() { return stream_; }

 private:
  const char* file_;
  int line_;
  LogSeverity severity_;
  std::ostringstream stream_;
  bool append_errno_ = false;
  int errno_ = 0;
};

// Swallows a stream expression when the message is disabled.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

bool ShouldLog(LogSeverity severity);
int CurrentErrno();

}  // namespace logging

#define QV_LOG_SEVERITY_INFO ::logging::LOGGING_INFO
#define QV_LOG_SEVERITY_WARNING ::logging::LOGGING_WARNING
#define QV_LOG_SEVERITY_ERROR ::logging::LOGGING_ERROR
#define QV_LOG_SEVERITY_FATAL ::logging::LOGGING_FATAL

#define LOG_IS_ON(severity) (::logging::ShouldLog(QV_LOG_SEVERITY_##severity))

#define LOG(severity)                                 \
  !LOG_IS_ON(severity) ? (void)0                      \
                       : ::logging::LogMessageVoidify() & \
                             ::logging::LogMessage(__FILE__, __LINE__, QV_LOG_SEVERITY_##severity).stream()

#define LOG_IF(severity, condition)                                   \
  !(LOG_IS_ON(severity) && (condition))                               \
      ? (void)0                                                       \
      : ::logging::LogMessageVoidify() &                              \
            ::logging::LogMessage(__FILE__, __LINE__, QV_LOG_SEVERITY_##severity).stream()

#define PLOG(severity)                                                          \
  !LOG_IS_ON(severity) ? (void)0                                                \
                       : ::logging::LogMessageVoidify() &                       \
                             ::logging::LogMessage(__FILE__, __LINE__, QV_LOG_SEVERITY_##severity, \
                                                   ::logging::CurrentErrno())   \
                                 .stream()

#define VLOG_IS_ON(verbose_level) ((verbose_level) <= ::logging::GetVlogLevel(__FILE__))

#define VLOG(verbose_level)                    \
  !VLOG_IS_ON(verbose_level)                   \
      ? (void)0                                \
      : ::logging::LogMessageVoidify() &       \
            ::logging::LogMessage(__FILE__, __LINE__, -(verbose_level)).stream()

#define CHECK(condition)                  \
  (condition) ? (void)0                   \
              : ::logging::LogMessageVoidify() & \
                    ::logging::LogMessage(__FILE__, __LINE__, #condition).stream()

#define NOTREACHED() CHECK(false)

#ifdef NDEBUG
#define DCHECK(condition) \
  true ? (void)0 : ::logging::LogMessageVoidify() & ::logging::LogMessage(__FILE__, __LINE__, #condition).stream()
#else
#define DCHECK(condition) CHECK(condition)
#endif

#endif  // BASE_LOGGING_H_
