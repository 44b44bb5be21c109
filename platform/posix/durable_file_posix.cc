/*
 * Writes files so that a crash leaves either the old content or the new, never a mixture. The
 * content goes to a temporary file in the same directory, is flushed, and is then renamed over the
 * target; flushing the directory afterwards makes the rename itself last. Failures are logged and
 * end in false with a text.
 */
#include "platform/durable_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/logging.h"

namespace platform {

namespace {

bool Fail(const std::string& what, int error_number, std::string* error) {
  std::string text = what + ": " + strerror(error_number);
  LOG(WARNING) << text;
  if (error)
    *error = std::move(text);
  return false;
}

bool WriteAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = write(fd, content.data(), content.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0) {
      // A write that stores nothing sets no errno, so one is supplied for the caller's message.
      errno = ENOSPC;
      return false;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool FlushToDisk(const std::filesystem::path& path, std::string* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return Fail("cannot open " + path.string(), errno, error);
  struct stat st;
  // A directory's entries need the full fsync; a file's data fdatasync.
  bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  int rc = directory ? fsync(fd) : fdatasync(fd);
  // close may overwrite errno, so the flush's value is kept first.
  int saved = errno;
  close(fd);
  if (rc != 0)
    return Fail("cannot flush " + path.string(), saved, error);
  return true;
}

bool WriteFileAtomically(const std::filesystem::path& path,
                         std::string_view content,
                         unsigned mode,
                         std::string* error) {
  std::filesystem::path dir = path.parent_path();
  if (dir.empty())
    dir = ".";
  // Hidden and unique, so neither a reader of the directory nor a second
  // writer ever takes it for the file itself.
  std::string temp = (dir / ("." + path.filename().string() + ".XXXXXX")).string();
  // mkostemp creates the file with mode 0600; fchmod then sets `mode` exactly, untouched by the
  // umask.
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return Fail("cannot write " + path.string(), errno, error);
  bool ok =
      WriteAll(fd, content) && fchmod(fd, static_cast<mode_t>(mode)) == 0 && fdatasync(fd) == 0;
  int saved = errno;
  // An error from close counts only when all went well before; otherwise the first cause is the
  // one reported.
  if (close(fd) != 0 && ok) {
    saved = errno;
    ok = false;
  }
  if (ok && rename(temp.c_str(), path.c_str()) != 0) {
    saved = errno;
    ok = false;
  }
  if (!ok) {
    unlink(temp.c_str());
    return Fail("cannot write " + path.string(), saved, error);
  }
  // If this fails, the result is false although the new content already stands under `path`.
  return FlushToDisk(dir, error);
}

}  // namespace platform
