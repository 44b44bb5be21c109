#include "ferrow_sdk/file_sink.h"

#include <cstring>
#include <system_error>
#include <vector>

#include "base/logging.h"
#include "ferrow_sdk/worker_pool.h"
#include "platform/file_copy.h"
#include "platform/paths.h"

namespace ferrow_sdk {

namespace fs = std::filesystem;

namespace {

constexpr auto kBufferPoll = std::chrono::milliseconds(50);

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
  const unsigned flags = platform::File::kWrite | platform::File::kCreate |
                         platform::File::kNoFollow | (truncate ? platform::File::kTruncate : 0u);
  handle_ = platform::File(file_, flags);
  if (!handle_.IsValid() && handle_.error() == platform::FileError::kNotFound) {
    // Its folder is not there yet (the usual case is that it is: asking
    // first would cost every file a stat).
    std::error_code ec;
    fs::create_directories(file_.parent_path(), ec);
    handle_ = platform::File(file_, flags);
  }
  if (!handle_.IsValid())
    Fail("cannot open " + platform::PathToUtf8(file_) + ": " + handle_.ErrorText());
}

void FileSink::DoWrite(BufferPool::Buffer* buffer, int64_t offset) {
  if (!failed() && handle_.IsValid()) {
    if (!handle_.WriteAllAt(offset, buffer->data.get(), buffer->used))
      Fail("cannot write " + platform::PathToUtf8(file_) + ": " + handle_.ErrorText());
    if (!failed()) {
      hasher_.Update(buffer->data.get(), buffer->used);
      // A full buffer belongs to a large file: start writing it out now, so
      // that the flush at the end of the job finds little left to do.
      if (buffer->used == buffers_->buffer_size())
        handle_.StartWriteBack(offset, static_cast<int64_t>(buffer->used));
    }
  }
  buffers_->Release(buffer);
}

void FileSink::DoRestart() {
  hasher_.Reset();
  // A part shares its file with other parts and keeps its place; only a
  // whole file is emptied.
  if (handle_.IsValid() && whole_file_ && !handle_.SetLength(0))
    Fail("cannot truncate " + platform::PathToUtf8(file_) + ": " + handle_.ErrorText());
}

void FileSink::DoClose(bool remove_if_empty) {
  if (!handle_.IsValid())
    return;
  bool empty = remove_if_empty && handle_.GetLength() == 0;
  if (!handle_.Close())
    Fail("cannot write " + platform::PathToUtf8(file_) + ": " + handle_.ErrorText());
  if (empty) {
    std::error_code ignored;
    fs::remove(file_, ignored);
  }
}

bool FileSink::MoveIntoPlace(const fs::path& target, std::string* error) {
  std::error_code moved;
  fs::rename(file_, target, moved);
  if (!moved)
    return true;
  if (moved == std::errc::no_such_file_or_directory) {
    // The target's folder is not there yet.
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      *error = "cannot create directory " + platform::PathToUtf8(target.parent_path()) + ": " +
               ec.message();
      return false;
    }
    fs::rename(file_, target, moved);
    if (!moved)
      return true;
  }
  if (moved != std::errc::cross_device_link) {
    *error = "cannot move into place " + platform::PathToUtf8(target) + ": " + moved.message();
    return false;
  }
  // Another file system: copy beside the target, then replace it at once so
  // that a crash never leaves a half-copied file under the final name.
  fs::path staging = target;
  staging += ".ferrow-part";
  std::error_code ignored;
  if (!platform::CopyFileContents(file_, staging, error)) {
    fs::remove(staging, ignored);
    return false;
  }
  fs::rename(staging, target, moved);
  if (moved) {
    *error = "cannot move into place " + platform::PathToUtf8(target) + ": " + moved.message();
    fs::remove(staging, ignored);
    return false;
  }
  fs::remove(file_, ignored);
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
      handle_.StartWriteBack(base_offset_, end - base_offset_);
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
