#include "ferrow_sdk/file_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "base/logging.h"
#include "ferrow_sdk/worker_pool.h"

namespace ferrow_sdk {

namespace fs = std::filesystem;

namespace {

constexpr auto kBufferPoll = std::chrono::milliseconds(50);
constexpr size_t kCopyBufferSize = 1 << 20;

std::string ErrnoText(int error) {
  return strerror(error);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      if (n == 0)
        errno = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies `from` to `to` for targets on another file system than the
// temporary directory.
bool CopyFileContents(const fs::path& from, const fs::path& to, std::string* error) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    *error = "cannot read " + from.string() + ": " + ErrnoText(errno);
    return false;
  }
  int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (out < 0) {
    *error = "cannot create " + to.string() + ": " + ErrnoText(errno);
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
      *error = "cannot write " + to.string() + ": " + ErrnoText(errno);
      ok = false;
      break;
    }
  }
  close(in);
  if (close(out) != 0 && ok) {
    *error = "cannot write " + to.string() + ": " + ErrnoText(errno);
    ok = false;
  }
  return ok;
}

}  // namespace

FileSink::FileSink(WorkerPool* pool,
                   BufferPool* buffers,
                   fs::path file,
                   bool whole_file,
                   int64_t base_offset,
                   std::string expected_md5)
    : pool_(pool),
      buffers_(buffers),
      file_(std::move(file)),
      whole_file_(whole_file),
      base_offset_(base_offset),
      expected_md5_(std::move(expected_md5)) {}

FileSink::~FileSink() {
  if (current_)
    buffers_->Release(current_);
  if (fd_ >= 0)
    close(fd_);
}

void FileSink::Open(bool truncate) {
  Operation operation{Operation::kOpen};
  operation.truncate = truncate;
  Enqueue(std::move(operation), /*defer=*/true);
}

void FileSink::Resume(int64_t bytes, const Md5Hasher& hasher) {
  written_ = bytes;
  hasher_ = hasher;
}

bool FileSink::Append(const char* data, size_t size, const std::atomic<bool>& stop) {
  while (size > 0) {
    if (failed())
      return false;
    if (!current_) {
      current_ = buffers_->Acquire(stop, kBufferPoll);
      if (!current_)
        return false;
      current_offset_ = base_offset_ + written_;
    }
    size_t room = buffers_->buffer_size() - current_->used;
    size_t n = std::min(room, size);
    memcpy(current_->data.get() + current_->used, data, n);
    current_->used += n;
    written_ += static_cast<int64_t>(n);
    data += n;
    size -= n;
    if (current_->used == buffers_->buffer_size())
      FlushCurrent();
  }
  return true;
}

void FileSink::FlushCurrent() {
  if (!current_)
    return;
  if (current_->used == 0) {
    buffers_->Release(current_);
  } else {
    Operation operation{Operation::kWrite};
    operation.buffer = current_;
    operation.offset = current_offset_;
    Enqueue(std::move(operation));
  }
  current_ = nullptr;
}

void FileSink::Restart() {
  if (current_) {
    buffers_->Release(current_);
    current_ = nullptr;
  }
  written_ = 0;
  Enqueue(Operation{Operation::kRestart});
}

void FileSink::Finish(fs::path commit_to, DoneCallback done) {
  FlushCurrent();
  Operation operation{Operation::kFinish};
  operation.offset = base_offset_ + written_;  // the end of what was written
  operation.commit_to = std::move(commit_to);
  operation.done = std::move(done);
  Enqueue(std::move(operation));
}

void FileSink::Close(bool remove_if_empty) {
  FlushCurrent();
  Operation operation{Operation::kClose};
  operation.remove = remove_if_empty && whole_file_;
  Enqueue(std::move(operation));
}

void FileSink::Enqueue(Operation operation, bool defer) {
  bool start;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    operations_.push_back(std::move(operation));
    start = !draining_ && !defer;
    if (start)
      draining_ = true;
  }
  if (start)
    pool_->Post([self = shared_from_this()] { self->Drain(); });
}

void FileSink::Drain() {
  for (;;) {
    Operation operation;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (operations_.empty()) {
        draining_ = false;
        return;
      }
      operation = std::move(operations_.front());
      operations_.pop_front();
    }
    switch (operation.kind) {
      case Operation::kOpen:
        DoOpen(operation.truncate);
        break;
      case Operation::kWrite:
        DoWrite(operation.buffer, operation.offset);
        break;
      case Operation::kRestart:
        DoRestart();
        break;
      case Operation::kFinish:
        DoFinish(operation.offset, operation.commit_to, operation.done);
        break;
      case Operation::kClose:
        DoClose(operation.remove);
        break;
    }
  }
}

void FileSink::Fail(const std::string& text) {
  if (!failed()) {
    error_ = text;
    failed_.store(true, std::memory_order_release);
  }
}

void FileSink::DoOpen(bool truncate) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (truncate ? O_TRUNC : 0);
  fd_ = open(file_.c_str(), flags, 0644);
  if (fd_ < 0 && errno == ENOENT) {
    // Its folder is not there yet (the usual case is that it is: asking
    // first would cost every file a stat).
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    fd_ = open(file_.c_str(), flags, 0644);
  }
  if (fd_ < 0)
    Fail("cannot open " + file_.string() + ": " + ErrnoText(errno));
}

void FileSink::DoWrite(BufferPool::Buffer* buffer, int64_t offset) {
  if (!failed() && fd_ >= 0) {
    const char* data = buffer->data.get();
    size_t left = buffer->used;
    int64_t at = offset;
    while (left > 0) {
      ssize_t n = pwrite(fd_, data, left, at);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0) {
        Fail("cannot write " + file_.string() + ": " + ErrnoText(n < 0 ? errno : ENOSPC));
        break;
      }
      data += n;
      left -= static_cast<size_t>(n);
      at += n;
    }
    if (!failed()) {
      hasher_.Update(buffer->data.get(), buffer->used);
      // A full buffer belongs to a large file: start writing it out now, so
      // that the flush at the end of the job finds little left to do.
      if (buffer->used == buffers_->buffer_size())
        sync_file_range(fd_, offset, static_cast<off_t>(buffer->used), SYNC_FILE_RANGE_WRITE);
    }
  }
  buffers_->Release(buffer);
}

void FileSink::DoRestart() {
  hasher_.Reset();
  // A part shares its file with other parts and keeps its place; only a
  // whole file is emptied.
  if (fd_ >= 0 && whole_file_ && ftruncate(fd_, 0) != 0)
    Fail("cannot truncate " + file_.string() + ": " + ErrnoText(errno));
}

void FileSink::DoClose(bool remove_if_empty) {
  if (fd_ < 0)
    return;
  struct stat info;
  bool empty = remove_if_empty && fstat(fd_, &info) == 0 && info.st_size == 0;
  if (close(fd_) != 0)
    Fail("cannot write " + file_.string() + ": " + ErrnoText(errno));
  fd_ = -1;
  if (empty)
    unlink(file_.c_str());
}

bool FileSink::MoveIntoPlace(const fs::path& target, std::string* error) {
  if (rename(file_.c_str(), target.c_str()) == 0)
    return true;
  if (errno == ENOENT) {
    // The target's folder is not there yet.
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      *error = "cannot create directory " + target.parent_path().string() + ": " + ec.message();
      return false;
    }
    if (rename(file_.c_str(), target.c_str()) == 0)
      return true;
  }
  if (errno != EXDEV) {
    *error = "cannot move into place " + target.string() + ": " + ErrnoText(errno);
    return false;
  }
  // Another file system: copy beside the target, then replace it at once so
  // that a crash never leaves a half-copied file under the final name.
  fs::path staging = target;
  staging += ".ferrow-part";
  if (!CopyFileContents(file_, staging, error)) {
    unlink(staging.c_str());
    return false;
  }
  if (rename(staging.c_str(), target.c_str()) != 0) {
    *error = "cannot move into place " + target.string() + ": " + ErrnoText(errno);
    unlink(staging.c_str());
    return false;
  }
  unlink(file_.c_str());
  return true;
}

void FileSink::DoFinish(int64_t end, const fs::path& commit_to, const DoneCallback& done) {
  Result result;
  if (!failed()) {
    result.actual_md5 = hasher_.HexDigest();
    if (result.actual_md5 != expected_md5_) {
      result.md5_mismatch = true;
    } else {
      // Start writing out what is still only in memory (a small file, a
      // large file's last buffer) while the download goes on: the flush at
      // the end of the job then waits for little more than metadata. With
      // much memory, the kernel would keep all of it dirty until that flush.
      if (fd_ >= 0)
        sync_file_range(fd_, base_offset_, end - base_offset_, SYNC_FILE_RANGE_WRITE);
      DoClose(false);
      std::string error;
      if (!failed() && !commit_to.empty() && !MoveIntoPlace(commit_to, &error))
        Fail(error);
      result.ok = !failed();
    }
  }
  if (failed())
    result.error = error_;
  done(result);
}

}  // namespace ferrow_sdk
