/*
 * Mounts a size-limited tmpfs over a directory and uses up its room with one preallocated file;
 * filling and unmounting happen only if the mount succeeded.
 */
#include "tests/faults/scoped_tmpfs.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qv_test {

ScopedTmpfs::ScopedTmpfs(fs::path dir, const std::string& size) : dir_(std::move(dir)) {
  std::error_code ec;
  fs::create_directories(dir_, ec);
  mounted_ =
      geteuid() == 0 && mount("tmpfs", dir_.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}

ScopedTmpfs::~ScopedTmpfs() {
  // Detaches even while files there are still open, where a plain unmount would fail with EBUSY.
  if (mounted_)
    umount2(dir_.c_str(), MNT_DETACH);
}

bool ScopedTmpfs::Fill(int64_t free_bytes) {
  struct statvfs info;
  if (!mounted_ || statvfs(dir_.c_str(), &info) != 0)
    return false;
  int64_t available = static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
  if (available <= free_bytes)
    return true;
  int fd = open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return false;
  // Takes real blocks, as a sparse file would not: with 1048576 bytes available and 65536 to
  // leave, 983040.
  bool ok = fallocate(fd, 0, 0, available - free_bytes) == 0;
  close(fd);
  return ok;
}

void ScopedTmpfs::FreeSpace() {
  std::error_code ec;
  std::filesystem::remove(dir_ / "filler", ec);
}

}  // namespace qv_test
