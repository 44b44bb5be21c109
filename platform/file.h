// An open file: reads and writes at the current position or at a given
// offset, its length, flushes, write-back hints and an advisory lock. The
// one place product code gets a file handle from the system, so the
// engine, the applier, the crash reporter and the tools share one meaning
// of "no-follow", "exclusive create" or "positioned write" on every system.
//
//   platform::File file(path, platform::File::kWrite | platform::File::kCreate);
//   if (!file.IsValid())
//     return "cannot open " + path.string() + ": " + file.ErrorText();
//   if (!file.WriteAllAt(offset, data, size) || !file.Close())
//     ...  // file.error() says why (kNoSpace, ...)
//
// Failures are values: false or -1, and error() / ErrorText() of the last
// failed call. Interrupted system calls are retried inside. A File is
// move-only and closes itself; blocking, on the caller's thread. Calls on
// one File from several threads need positioned reads or writes only
// (ReadAt, WriteAllAt), which share no position.
#ifndef PLATFORM_FILE_H_
#define PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

enum class FileError {
  kOk,
  kNotFound,      // the file, or a directory on its path, is missing
  kExists,        // kCreate | kExclusive found one
  kAccessDenied,  // permissions, a read-only file system
  kNoSpace,       // the disk or a quota is full, or a write stored nothing
  kIsLink,        // kNoFollow met a symbolic link
  kFailed,        // anything else; ErrorText() has the system's words
};

class File {
 public:
  enum Flags : unsigned {
    kRead = 1u << 0,
    kWrite = 1u << 1,
    kCreate = 1u << 2,     // create when missing, with `mode`
    kExclusive = 1u << 3,  // with kCreate: fail (kExists) when it is there
    kTruncate = 1u << 4,   // empty it on opening
    kAppend = 1u << 5,     // every write goes to the end
    kNoFollow = 1u << 6,   // refuse a symbolic link as the last component
    // Do not wait on opening for the other end of a FIFO or a device that
    // is not ready; reads and writes still block.
    kNoWait = 1u << 7,
  };

  // A piece of a gathered write.
  struct Span {
    const void* data;
    size_t size;
  };

  File() = default;
  // `mode` is the new file's permission bits where the system has them.
  File(const std::filesystem::path& path, unsigned flags, unsigned mode = 0644);
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  bool IsValid() const;
  // Of the last failed call (opening included); kOk before any failed.
  FileError error() const { return error_; }
  // The system's description of that failure ("No space left on device").
  std::string ErrorText() const;

  // At the current position: up to `size` bytes, 0 at the end, -1 on failure.
  int64_t Read(void* data, size_t size);
  // At `offset` without moving the position; may return fewer bytes than
  // asked only at the end of the file.
  int64_t ReadAt(int64_t offset, void* data, size_t size);
  // All of `size` bytes at the current position / at `offset`. A write that
  // stores nothing fails with kNoSpace.
  bool WriteAll(const void* data, size_t size);
  bool WriteAllAt(int64_t offset, const void* data, size_t size);
  // The spans one after another from `offset`, in as few system calls as
  // the system allows.
  bool WriteSpansAt(int64_t offset, const std::vector<Span>& spans);

  // Moves the position to `offset` from the start; false on failure.
  bool Seek(int64_t offset);
  // The current position; -1 on failure.
  int64_t Position();
  // -1 on failure.
  int64_t GetLength();
  // Cuts or extends the file to `length`.
  bool SetLength(int64_t length);
  // True for a regular file (not a directory, FIFO or device).
  bool IsRegularFile();

  // The file's data on the disk (its metadata only as far as reading the
  // data back needs).
  bool Flush();
  // Asks the system to start writing [offset, offset + length) to the disk
  // now, without waiting: only a hint, so later flushes find less to do.
  void StartWriteBack(int64_t offset, int64_t length);

  // Tells the system that [offset, offset + length) will be read once, in
  // order, so it can read ahead further (a `length` of 0: to the end); only
  // a hint.
  void HintSequentialRead(int64_t offset, int64_t length);

  // An advisory lock on the whole file, held until Unlock() or Close():
  // false at once (not waiting) when another open file holds it.
  bool TryLockExclusive();
  void Unlock();

  // False when the system reports that written data could not be stored.
  bool Close();

 private:
  bool Fail();
  // At the current position when `offset` is negative.
  bool WriteLoop(const void* data, size_t size, int64_t offset);

  int fd_ = -1;
  int os_error_ = 0;
  FileError error_ = FileError::kOk;
};

// Creates the directory `path` (its parent must exist) with the usual
// permissions: everyone may read and enter it, only its owner write. False
// when it was not created, with `error` (kExists when a name is in the way)
// and the system's error number for messages in `system_error`.
bool MakeDirectory(const std::filesystem::path& path, FileError* error, int* system_error);

// Opens a C stream on `path` with fopen's `mode` ("rb", "wb", ...); child
// processes do not inherit it. Null on failure, with errno set.
FILE* OpenFileStream(const std::filesystem::path& path, const char* mode);

// Positioned reads for code that holds a C stream (its descriptor, as
// fileno() gives it): the same as File::ReadAt, -1 on failure.
int64_t ReadDescriptorAt(int descriptor, int64_t offset, void* data, size_t size);
// The length of the file behind a C stream's descriptor; -1 on failure.
int64_t GetDescriptorLength(int descriptor);

}  // namespace platform

#endif  // PLATFORM_FILE_H_
