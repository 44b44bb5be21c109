// The update-file format: a 12-byte header (magic, version stamp, reserved;
// unsigned 32-bit little-endian) followed by one bzip2 stream whose content is
// a run of sections (UpdateSec) and a short tail of 1 to 12 ignored bytes.
//
// Section layout (s = name size including its NUL, f = data size):
//   0      kind        kUpdateSecModify or kUpdateSecAdd
//   4      new length  modify: the file's length after the edits
//   8      s
//   12     name        relative path, "/" between components, NUL within s
//   12+s   f
//   16+s   data        add: the whole file; modify: edit records
// Edit record: skip (forward from the end of the previous edit), n, n bytes.
//
// Shared by the reader (BzUpdateHelper), the applier and the writer.
#ifndef UPDATE_FILE_UPDATE_FILE_FORMAT_H_
#define UPDATE_FILE_UPDATE_FILE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// "ZBWT" in file order.
inline constexpr uint32_t kUpdateFileMagic = 0x5457425A;
// Stream bytes "IDOM" and "FDDA".
inline constexpr uint32_t kUpdateSecModify = 0x4D4F4449;
inline constexpr uint32_t kUpdateSecAdd = 0x41444446;

inline constexpr size_t kUpdateFileHeaderSize = 12;
// The reader takes a section's head as kind, new length, s and the first name
// byte in one read.
inline constexpr size_t kUpdateSecHeadSize = 13;
inline constexpr size_t kUpdateEditHeaderSize = 8;
// Longest name (s, NUL included) the reader accepts: no game path comes near
// it, and it keeps a hostile s from sizing an allocation.
inline constexpr uint32_t kMaxUpdateSecNameSize = 4096;

// One section as the reader hands it out. `data` points into the reader's
// buffer and stays valid until its next GetUpdateSec.
struct UpdateSec {
  uint32_t kind = 0;
  uint32_t new_length = 0;
  // UTF-8 (converted from the Chinese code page when the file's bytes are not
  // UTF-8), as far as its first NUL.
  std::string name;
  const uint8_t* data = nullptr;
  uint32_t data_size = 0;
};

inline uint32_t LoadLE32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Walks a modify section's edit list without touching any file. False when a
// record's header or bytes run past `size`; otherwise *records is the number
// of records.
bool CountUpdateEdits(const uint8_t* data, uint32_t size, uint64_t* records);

// Version stamp of an update file: first.second.third packed as 8.8.16 bits;
// 1.0.0 (0x01000000) when the text does not start with three numbers.
uint32_t PackPatchVersion(std::string_view text);

#endif  // UPDATE_FILE_UPDATE_FILE_FORMAT_H_
