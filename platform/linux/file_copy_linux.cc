/*
 * Copies one file's bytes into a new or emptied file. The loop first lets the kernel copy; once
 * that is refused it switches for good to reading into a buffer and writing with WriteAll. Both
 * ways advance the descriptors' own offsets, so the switch needs no repositioning.
 */
#include "platform/file_copy.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

constexpr size_t kCopyBufferSize = 1 << 20;

// Loops because write may take fewer bytes than it was given; on false, errno holds the cause.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A zero return sets no errno, so one is chosen for the caller's message.
      if (n == 0)
        errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool CopyFileContents(const std::filesystem::path& from,
                      const std::filesystem::path& to,
                      std::string* error) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = "cannot read " + from.string() + ": " + strerror(errno);
    return false;
  }
  // O_NOFOLLOW makes this fail when `to` is itself a symbolic link.
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    *error = "cannot create " + to.string() + ": " + strerror(errno);
    close(in);
    return false;
  }
  bool ok = true;
  // The kernel copies within one file system type only; between others
  // (the usual case here: another disk) the bytes go through a buffer.
  bool in_kernel = true;
  std::vector<char> buffer;
  for (;;) {
    ssize_t n;
    if (in_kernel) {
      n = copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
      if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        in_kernel = false;
        buffer.resize(kCopyBufferSize);
        continue;
      }
    } else {
      n = read(in, buffer.data(), buffer.size());
      if (n > 0 && !WriteAll(out, buffer.data(), static_cast<size_t>(n)))
        n = -1;
    }
    if (n == 0)
      break;
    if (n < 0) {
      if (errno == EINTR)
        continue;
      *error = "cannot write " + to.string() + ": " + strerror(errno);
      ok = false;
      break;
    }
  }
  close(in);
  // Some file systems report a failed write only at close; an earlier error keeps its own message.
  if (close(out) != 0 && ok) {
    *error = "cannot write " + to.string() + ": " + strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace platform
