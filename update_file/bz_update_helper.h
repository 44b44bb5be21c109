// Reads one update file: checks its header, then hands out its sections one by
// one from the bzip2 payload. Outside bytes: every length is checked before it
// sizes anything, and memory grows only as decompressed data actually arrives.
//
// One instance per update file, used on one thread and destroyed before the
// applier returns. Owns the open file and the decompressor (which may run a
// few decoding threads of its own); borrows the reporter, which must outlive
// it.
#ifndef UPDATE_FILE_BZ_UPDATE_HELPER_H_
#define UPDATE_FILE_BZ_UPDATE_HELPER_H_

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "update_file/update_file_format.h"

class ParallelBz2Reader;
class PatchReporter;

class BzUpdateHelper {
 public:
  explicit BzUpdateHelper(PatchReporter* reporter);
  BzUpdateHelper(const BzUpdateHelper&) = delete;
  BzUpdateHelper& operator=(const BzUpdateHelper&) = delete;
  // Closes the decompressor, then the file.
  virtual ~BzUpdateHelper();

  // Opens `full_path`, accepts its header when the magic is right and the
  // version stamp equals `expected_version`, and opens the decompressor.
  // `file_name` (without directory) fills the messages. On failure the reason
  // is in error_text(), except when the file cannot be opened at all, which is
  // reported as an error message directly.
  bool Open(uint32_t expected_version, const std::string& file_name, const std::string& full_path);

  // The next section, valid until the next call; null when the payload has
  // ended (finished() is then true) or when it cannot be read (the reason is
  // appended to error_text()).
  const UpdateSec* GetUpdateSec();

  // GetUpdateSec in steps, so that a large section need not be held whole:
  // the head and name of the next section, its data not read yet (data is
  // null, data_size is its length). Then either ReadSecData reads the data
  // whole, or ReadSecDataPiece hands it out piece by piece; either must read
  // all of it before the next GetUpdateSecHead.
  const UpdateSec* GetUpdateSecHead();
  // Reads the current section's data whole and returns the section with it;
  // null (the reason appended to error_text()) when it cannot be read.
  const UpdateSec* ReadSecData();
  // The next at most `max_size` bytes of the current section's data, in the
  // section buffer until the next read; *size is 0 once all was read. False
  // (the reason appended to error_text()) when they cannot be read.
  bool ReadSecDataPiece(size_t max_size, const uint8_t** piece, size_t* size);

  // The largest section buffer held so far, and the most bytes of decoded
  // blocks the decompressor held at once: what reading the file cost in
  // memory beyond the decompressor's fixed work areas.
  size_t peak_buffer_bytes() const { return peak_capacity_; }
  size_t peak_decoded_bytes() const;

  bool finished() const { return finished_; }
  const std::string& error_text() const { return error_text_; }

  // The header as read (valid once Open has read 12 bytes).
  uint32_t magic() const { return magic_; }
  uint32_t version_stamp() const { return version_stamp_; }
  uint32_t reserved() const { return reserved_; }
  // Bytes the final head read delivered before the payload ended (the tail).
  size_t tail_size() const { return tail_size_; }

  // Sections larger than this (16 + s + f bytes) are refused as too large to
  // hold. Unlimited by default: an added file must fit in memory once. The
  // fuzzer lowers it to stay within its memory budget.
  void set_max_section_size(uint64_t bytes) { max_section_size_ = bytes; }

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const;
  };

  // Makes room for `size` bytes, growing geometrically up to `limit`. False
  // when memory cannot be had.
  bool Reserve(size_t size, size_t limit);
  // Reads up to `size` bytes to `offset` of the buffer, in pieces the int
  // interface of libbzip2 can take. Returns the count delivered; *bzerror is
  // BZ_OK, BZ_STREAM_END or the error that stopped it.
  uint64_t Read(size_t offset, uint64_t size, int* bzerror);
  void Fail(int bzerror, const char* out_of_memory_text, const char* text);

  PatchReporter* const reporter_;
  uint32_t expected_version_ = 0;
  std::string file_name_;
  FILE* file_ = nullptr;
  std::unique_ptr<ParallelBz2Reader> reader_;  // reads through file_
  uint32_t magic_ = 0;
  uint32_t version_stamp_ = 0;
  uint32_t reserved_ = 0;
  std::string error_text_;
  std::unique_ptr<uint8_t, FreeDeleter> buffer_;
  size_t capacity_ = 0;
  size_t peak_capacity_ = 0;
  UpdateSec section_;
  // Where the current section's data lies in the payload: its first byte
  // follows the section buffer's first data_offset_ bytes; data_left_ bytes
  // of it are still unread.
  size_t data_offset_ = 0;
  uint64_t data_left_ = 0;
  bool finished_ = false;
  size_t tail_size_ = 0;
  uint64_t max_section_size_ = UINT64_MAX;
};

#endif  // UPDATE_FILE_BZ_UPDATE_HELPER_H_
