/*
 * Implements File as the owner of one descriptor, plus a few free functions on paths and borrowed
 * descriptors. Methods that fail pass through Fail, which records errno and its portable
 * FileError. Transfers share two helpers: PositionedRead repeats reads until the range is full or
 * the file ends, and JudgeWrite sorts write results for both write loops. Interrupted reads and
 * writes are repeated, so callers do not see EINTR from them.
 */
#include "platform/file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

// Folds errno values into the few cases callers tell apart; anything unlisted becomes kFailed.
// EFBIG, a write past the file size limit, counts as lack of space.
FileError FileErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return FileError::kOk;
    case ENOENT:
    case ENOTDIR:
      return FileError::kNotFound;
    case EEXIST:
      return FileError::kExists;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileError::kAccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FileError::kNoSpace;
    // With O_NOFOLLOW, open reports a link as the last path component this way.
    case ELOOP:
      return FileError::kIsLink;
    default:
      return FileError::kFailed;
  }
}

int OpenFlags(unsigned flags) {
  int result = O_CLOEXEC;
  if ((flags & File::kRead) && (flags & File::kWrite))
    result |= O_RDWR;
  else if (flags & File::kWrite)
    result |= O_WRONLY;
  else
    result |= O_RDONLY;
  if (flags & File::kCreate)
    result |= O_CREAT;
  if (flags & File::kExclusive)
    result |= O_EXCL;
  if (flags & File::kTruncate)
    result |= O_TRUNC;
  if (flags & File::kAppend)
    result |= O_APPEND;
  if (flags & File::kNoFollow)
    result |= O_NOFOLLOW;
  // Keeps open from hanging on, for example, a FIFO that has no writer yet.
  if (flags & File::kNoWait)
    result |= O_NONBLOCK;
  return result;
}

enum class WriteOutcome { kWrote, kAgain, kFailed };

// What a write's result `n` means: interrupted before anything was written
// (try again), failed (errno says why; ENOSPC for a write that stored
// nothing), or some bytes written.
WriteOutcome JudgeWrite(ssize_t n) {
  if (n > 0)
    return WriteOutcome::kWrote;
  if (n < 0 && errno == EINTR)
    return WriteOutcome::kAgain;
  if (n == 0)
    errno = ENOSPC;
  return WriteOutcome::kFailed;
}

// Returns fewer bytes than asked only at the end of the file: 10 bytes wanted at offset 4 of a
// 9-byte file gives 5, then 0, so the result is 5. An error gives -1 even when some bytes had
// already arrived. The descriptor's own position does not move.
int64_t PositionedRead(int fd, int64_t offset, void* data, size_t size) {
  auto* bytes = static_cast<char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return -1;
    if (n == 0)
      break;
    done += static_cast<size_t>(n);
  }
  return static_cast<int64_t>(done);
}

}  // namespace

File::File(const std::filesystem::path& path, unsigned flags, unsigned mode) {
  fd_ = open(path.c_str(), OpenFlags(flags), static_cast<mode_t>(mode));
  if (fd_ < 0)
    Fail();
  else if (flags & kNoWait)
    // Only the opening was not to wait; reads and writes block as usual.
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

File::File(File&& other) noexcept
    : fd_(other.fd_), os_error_(other.os_error_), error_(other.error_) {
  // Leaves the source without a descriptor, so only one destructor closes it.
  other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    os_error_ = other.os_error_;
    error_ = other.error_;
    other.fd_ = -1;
  }
  return *this;
}

File::~File() {
  if (fd_ >= 0)
    close(fd_);
}

bool File::IsValid() const {
  return fd_ >= 0;
}

std::string File::ErrorText() const {
  return os_error_ ? strerror(os_error_) : std::string();
}

bool File::Fail() {
  // errno is taken before anything else can change it. The constant false lets callers write `||
  // Fail()`.
  os_error_ = errno;
  error_ = FileErrorFromErrno(os_error_);
  return false;
}

// One read, which may return less than `size`; 0 means the end of the file. ReadAt, by contrast,
// fills the buffer as far as the file reaches.
int64_t File::Read(void* data, size_t size) {
  for (;;) {
    ssize_t n = read(fd_, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      Fail();
      return -1;
    }
    return n;
  }
}

int64_t File::ReadAt(int64_t offset, void* data, size_t size) {
  int64_t n = PositionedRead(fd_, offset, data, size);
  if (n < 0)
    Fail();
  return n;
}

bool File::WriteAll(const void* data, size_t size) {
  // The offset -1 tells WriteLoop to write at the current position, so a real offset must not be
  // negative.
  return WriteLoop(data, size, -1);
}

bool File::WriteAllAt(int64_t offset, const void* data, size_t size) {
  return WriteLoop(data, size, offset);
}

bool File::WriteLoop(const void* data, size_t size, int64_t offset) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // Caps one call at 1 GiB, below what Linux transfers at most in a single write; 3 GiB takes at
    // least three rounds.
    const size_t piece = std::min<size_t>(size, 1u << 30);
    ssize_t n = offset < 0 ? write(fd_, bytes, piece)
                           : pwrite(fd_, bytes, piece, static_cast<off_t>(offset));
    const WriteOutcome outcome = JudgeWrite(n);
    if (outcome == WriteOutcome::kAgain)
      continue;
    if (outcome == WriteOutcome::kFailed)
      return Fail();
    bytes += n;
    size -= static_cast<size_t>(n);
    if (offset >= 0)
      offset += n;
  }
  return true;
}

// Writes the spans one after another from `offset`, gathered into as few calls as the system
// allows. Bytes already stored stay in the file when a later call fails.
bool File::WriteSpansAt(int64_t offset, const std::vector<Span>& spans) {
  std::vector<iovec> iov;
  iov.reserve(spans.size());
  for (const Span& span : spans) {
    // Empty spans are dropped: a call made of nothing else would return 0, which JudgeWrite takes
    // for a full disk.
    if (span.size)
      iov.push_back({const_cast<void*>(span.data), span.size});
  }
  size_t first = 0;
  while (first < iov.size()) {
    int count = static_cast<int>(std::min<size_t>(iov.size() - first, IOV_MAX));
    ssize_t n = pwritev(fd_, &iov[first], count, static_cast<off_t>(offset));
    const WriteOutcome outcome = JudgeWrite(n);
    if (outcome == WriteOutcome::kAgain)
      continue;
    if (outcome == WriteOutcome::kFailed)
      return Fail();
    offset += n;
    size_t left = static_cast<size_t>(n);
    // Steps past what was stored. With spans of 5 and 7 bytes and n = 8, the first is done and 3
    // bytes are left over, so the second resumes at byte 3 with 4 to go.
    while (first < iov.size() && left >= iov[first].iov_len) {
      left -= iov[first].iov_len;
      ++first;
    }
    if (left) {
      iov[first].iov_base = static_cast<char*>(iov[first].iov_base) + left;
      iov[first].iov_len -= left;
    }
  }
  return true;
}

bool File::Seek(int64_t offset) {
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset))
    return true;
  return Fail();
}

int64_t File::Position() {
  off_t position = lseek(fd_, 0, SEEK_CUR);
  if (position < 0)
    Fail();
  return position;
}

int64_t File::GetLength() {
  struct stat info;
  if (fstat(fd_, &info) != 0) {
    Fail();
    return -1;
  }
  return info.st_size;
}

bool File::SetLength(int64_t length) {
  return ftruncate(fd_, static_cast<off_t>(length)) == 0 || Fail();
}

bool File::IsRegularFile() {
  struct stat info;
  if (fstat(fd_, &info) != 0)
    return Fail();
  return S_ISREG(info.st_mode);
}

bool File::Flush() {
  // fdatasync also writes the metadata needed to read the data back, such as a new length, but may
  // skip timestamps.
  return fdatasync(fd_) == 0 || Fail();
}

void File::HintSequentialRead(int64_t offset, int64_t length) {
  // The result is dropped because this is only advice; reads work the same without it.
  posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), POSIX_FADV_SEQUENTIAL);
}

bool File::TryLockExclusive() {
  // Does not wait: a lock held elsewhere gives false at once, with EWOULDBLOCK recorded and
  // kFailed as its FileError. The lock belongs to the open file, so a second open of the same path
  // competes with it even within this process.
  return flock(fd_, LOCK_EX | LOCK_NB) == 0 || Fail();
}

void File::Unlock() {
  flock(fd_, LOCK_UN);
}

bool File::Close() {
  if (fd_ < 0)
    return true;
  int fd = fd_;
  // Cleared before close, so that even after an error the destructor does not close the number
  // again, which may by then belong to another file.
  fd_ = -1;
  return close(fd) == 0 || Fail();
}

// `error` and `system_error` are written only on failure. An existing directory counts as one,
// reported as kExists, and missing parents are not made.
bool MakeDirectory(const std::filesystem::path& path, FileError* error, int* system_error) {
  if (mkdir(path.c_str(), 0755) == 0)
    return true;
  *system_error = errno;
  *error = FileErrorFromErrno(errno);
  return false;
}

FILE* OpenFileStream(const std::filesystem::path& path, const char* mode) {
  // glibc's "e": the descriptor is closed in child processes.
  return fopen(path.c_str(), (std::string(mode) + "e").c_str());
}

// Works on a descriptor the caller keeps; with no File to hold the error, the cause of a -1 is
// left in errno.
int64_t ReadDescriptorAt(int descriptor, int64_t offset, void* data, size_t size) {
  return PositionedRead(descriptor, offset, data, size);
}

int64_t GetDescriptorLength(int descriptor) {
  struct stat info;
  return fstat(descriptor, &info) == 0 ? info.st_size : -1;
}

}  // namespace platform
