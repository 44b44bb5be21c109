// Applies a modify section's edit records (skip u32, n u32, n bytes; see
// update_file_format.h) to an open file as the section's data arrives, in
// pieces of any size: a record's 8-byte header or its bytes may be split
// between pieces. Each record's bytes go to their place with positioned
// writes; the bytes of contiguous records within one piece are gathered into
// one write, and everything a piece carries is written before Feed returns,
// so the caller may reuse the piece's memory at once.
//
// One instance per section, on the caller's thread; borrows the file.
#ifndef UPDATE_FILE_UPDATE_EDIT_APPLIER_H_
#define UPDATE_FILE_UPDATE_EDIT_APPLIER_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file.h"
#include "update_file/update_file_format.h"

class UpdateEditApplier {
 public:
  explicit UpdateEditApplier(platform::File* file) : file_(file) {}
  UpdateEditApplier(const UpdateEditApplier&) = delete;
  UpdateEditApplier& operator=(const UpdateEditApplier&) = delete;

  // Applies what `piece` completes or carries of the records. False on a
  // write error (the file's ErrorText says why).
  bool Feed(const uint8_t* piece, size_t size);

  // True when the data fed so far ends exactly after a record: a record cut
  // short by the end of the section makes it false.
  bool complete() const { return header_have_ == 0 && left_ == 0; }

  // Records begun so far, and the bytes they cover: skips plus record sizes.
  uint64_t records() const { return records_; }
  uint64_t covered() const { return covered_; }

 private:
  // Gathers a write of `size` bytes at `offset`, writing out what was
  // gathered first when it does not continue it.
  bool Write(uint64_t offset, const uint8_t* bytes, size_t size);
  bool Flush();

  platform::File* const file_;
  // The current record's header while it is being read (header_have_ of 8
  // bytes so far), then the bytes of its data still to come.
  uint8_t header_[kUpdateEditHeaderSize] = {};
  size_t header_have_ = 0;
  uint32_t left_ = 0;
  // Where the next data byte goes.
  uint64_t position_ = 0;
  uint64_t records_ = 0;
  uint64_t covered_ = 0;
  // Gathered writes, contiguous from start_ to end_.
  std::vector<platform::File::Span> spans_;
  uint64_t start_ = 0;
  uint64_t end_ = 0;
};

#endif  // UPDATE_FILE_UPDATE_EDIT_APPLIER_H_
