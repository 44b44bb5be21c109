// Writes update files: the header, then sections streamed through one bzip2
// stream (its blocks compressed on every core), then the tail that marks the
// end. Used by the publisher, the tests
// and the benchmark; the launcher only reads.
//
// One instance per file, on one thread. Owns the open file; an instance
// destroyed before Finish removes its half-written file.
#ifndef UPDATE_FILE_UPDATE_FILE_WRITER_H_
#define UPDATE_FILE_UPDATE_FILE_WRITER_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

// One edit record of a modify section: move `skip` bytes forward from the end
// of the previous edit (from offset 0 for the first), then write `bytes`.
struct UpdateEdit {
  uint32_t skip = 0;
  std::string_view bytes;
};

class ParallelBz2Writer;

class UpdateFileWriter {
 public:
  UpdateFileWriter();
  UpdateFileWriter(const UpdateFileWriter&) = delete;
  UpdateFileWriter& operator=(const UpdateFileWriter&) = delete;
  ~UpdateFileWriter();

  // Creates `path` and writes the header with `version_stamp` (the packed
  // patch version). `block_size_100k` is bzip2's block size, 1 to 9.
  bool Open(const std::string& path, uint32_t version_stamp, int block_size_100k = 9);

  // Names are written as given (UTF-8, "/" between components; added files
  // conventionally start with "/"). False when a name holds a NUL or is too
  // long, when a size does not fit the format's 32 bits, or on a write error.
  bool AddModifySection(std::string_view name, uint32_t new_length,
                        std::span<const UpdateEdit> edits);
  bool AddAddSection(std::string_view name, std::string_view content);
  // Raw bytes into the payload: hand-made sections for tests, damaged or
  // unusual layouts, sections of another kind.
  bool WritePayload(std::string_view bytes);

  // Writes `tail` (the format wants 1 to 12 bytes; anything is written as
  // given), ends the bzip2 stream and closes the file.
  bool Finish(std::string_view tail = std::string_view("\0\0\0\0", 4));

 private:
  bool WriteSectionHead(uint32_t kind, uint32_t new_length, std::string_view name,
                        uint64_t data_size);
  void Abandon();

  std::string path_;
  void* file_ = nullptr;  // FILE*
  std::unique_ptr<ParallelBz2Writer> bz_;  // writes into file_
  bool failed_ = false;
};

#endif  // UPDATE_FILE_UPDATE_FILE_WRITER_H_
