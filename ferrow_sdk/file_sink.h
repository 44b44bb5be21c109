// FileSink: the writer of one download target. The transfer thread appends
// received bytes; they travel in pool buffers to a disk thread, which writes
// them at their offset and feeds the same bytes to the file's Md5Hasher, so
// the data is verified while it is written and never read back.
//
// A whole file is written into its temporary file (under the launcher
// directory's "temp_download") and moved into place by Finish() once its md5
// matches; a part is written in place, at its offset of the target file.
//
// Threads: Resume/Open/Append/Restart/Finish/Close on the job thread only.
// The file operations, opening (creating) the file included, run on the
// WorkerPool, strictly in the order they were requested (one disk thread at
// a time per sink), so the job thread never waits for the file system. A
// failure to open shows as failed() like any later disk error. Shared
// ownership keeps a sink alive until its last queued operation has run.
#ifndef FERROW_SDK_FILE_SINK_H_
#define FERROW_SDK_FILE_SINK_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ferrow_sdk/buffer_pool.h"
#include "ferrow_sdk/md5_hasher.h"
#include "platform/file.h"

namespace ferrow_sdk {

class WorkerPool;

class FileSink : public std::enable_shared_from_this<FileSink> {
 public:
  struct Result {
    bool ok = false;            // written, md5 matched and (whole file) moved into place
    bool md5_mismatch = false;  // written fine, but the content is not the expected one
    std::string actual_md5;
    std::string error;  // disk failure text when neither of the above
  };
  // Runs on a disk thread.
  using DoneCallback = std::function<void(const Result&)>;

  // `file` is written from `base_offset` on (0 for whole files, "first" for
  // parts); `expected_md5` covers the bytes written from there. A part
  // shares its file with the other parts: it never truncates it.
  FileSink(WorkerPool* pool,
           BufferPool* buffers,
           std::filesystem::path file,
           bool whole_file,
           int64_t base_offset,
           std::string expected_md5);
  FileSink(const FileSink&) = delete;
  FileSink& operator=(const FileSink&) = delete;
  ~FileSink();

  const std::filesystem::path& file() const { return file_; }

  // Continues after `bytes` already in the file whose hash state is
  // `hasher`. Only before Open.
  void Resume(int64_t bytes, const Md5Hasher& hasher);
  // Queues opening (creating) the file and its directory; `truncate`
  // empties it. Before any other operation, and run together with the next
  // one (a small file costs the disk threads one wake-up, not two); a
  // failure ("cannot open <file>: <cause>") makes the sink failed.
  void Open(bool truncate);

  // Bytes appended since `base_offset`, as the job thread sees them.
  int64_t written() const { return written_; }

  // Copies `data` into the write queue, waiting for a free buffer when all
  // are in flight. False when the sink has failed or `stop` is set.
  bool Append(const char* data, size_t size, const std::atomic<bool>& stop);

  // Drops everything written since `base_offset` (a whole file is truncated)
  // and restarts the hash, for a new attempt from the first byte.
  void Restart();

  // Flushes, then checks the md5; when it matches and `commit_to` is not
  // empty, moves the file there (creating its directories). `done` gets
  // the outcome on a disk thread. The sink accepts no more data afterwards
  // unless Restart() is called.
  void Finish(std::filesystem::path commit_to, DoneCallback done);

  // Flushes and closes the file, keeping what was written (a stopped job
  // leaves its partial files for the next one to resume), or, with
  // `remove_if_empty`, removing a whole file that holds nothing.
  void Close(bool remove_if_empty = false);

  // A disk error happened (set on a disk thread).
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  // Its text ("cannot write <file>: No space left on device"); empty
  // while failed() is false. Written once, before failed() turns true.
  std::string failure() const { return failed() ? error_ : std::string(); }

 private:
  struct Operation {
    enum Kind { kOpen, kWrite, kRestart, kFinish, kClose } kind;
    BufferPool::Buffer* buffer = nullptr;
    int64_t offset = 0;     // kWrite: where; kFinish: the end of the data
    bool truncate = false;  // kOpen
    bool remove = false;    // kClose
    std::filesystem::path commit_to;
    DoneCallback done;
  };

  void FlushCurrent();
  // Queues `operation`; unless `defer`, makes sure a disk thread runs the
  // queue.
  void Enqueue(Operation operation, bool defer = false);
  void Drain();
  // Disk thread:
  void DoOpen(bool truncate);
  void DoWrite(BufferPool::Buffer* buffer, int64_t offset);
  void DoRestart();
  // `end`: the end of the bytes written from `base_offset`.
  void DoFinish(int64_t end, const std::filesystem::path& commit_to, const DoneCallback& done);
  void DoClose(bool remove_if_empty);
  bool MoveIntoPlace(const std::filesystem::path& target, std::string* error);
  void Fail(const std::string& text);

  WorkerPool* const pool_;
  BufferPool* const buffers_;
  const std::filesystem::path file_;
  const bool whole_file_;
  const int64_t base_offset_;
  const std::string expected_md5_;

  // Job thread.
  int64_t written_ = 0;
  BufferPool::Buffer* current_ = nullptr;
  int64_t current_offset_ = 0;

  // Queue of operations, guarded by `mutex_`.
  std::mutex mutex_;
  std::deque<Operation> operations_;
  bool draining_ = false;

  // Disk thread (one at a time).
  platform::File handle_;
  Md5Hasher hasher_;
  std::string error_;
  std::atomic<bool> failed_{false};
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_FILE_SINK_H_
