/*
 * Flushes the whole file system holding a path, using a read-only descriptor because syncfs takes
 * no path.
 */
#include "platform/durable_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

namespace platform {

bool FlushFileSystem(const std::filesystem::path& path, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || syncfs(fd) != 0) {
    // errno is read before close, which may overwrite it.
    if (error)
      *error = strerror(errno);
    if (fd >= 0)
      close(fd);
    return false;
  }
  close(fd);
  return true;
}

}  // namespace platform
