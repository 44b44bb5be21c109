/*
 * Implements the log outputs and the local clock with POSIX calls.
 */
#include "base/log_output.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace logging {
namespace internal {

FILE* OpenLogFile(const std::filesystem::path& path, bool truncate) {
  // With O_APPEND each write lands at the current end of the file, even after another process has
  // added lines or emptied it.
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  if (truncate)
    flags |= O_TRUNC;
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0)
    return nullptr;
  // The stream owns fd only on success, so a failure must close it here.
  FILE* file = ::fdopen(fd, "a");
  if (!file)
    ::close(fd);
  return file;
}

void WriteLineToStderr(std::string_view prefix, std::string_view text) {
  char newline = '\n';
  struct iovec parts[3] = {{const_cast<char*>(prefix.data()), prefix.size()},
                           {const_cast<char*>(text.data()), text.size()},
                           {&newline, 1}};
  ssize_t ignored = ::writev(STDERR_FILENO, parts, 3);
  (void)ignored;
}

struct tm LocalTime(time_t when) {
  struct tm local {};
  localtime_r(&when, &local);
  return local;
}

}  // namespace internal
}  // namespace logging
