/*
 * Open writes the 12-byte header uncompressed and only then gives the FILE to the bzip2 writer, so
 * everything after it is compressed. Section heads, edit records, contents and the tail all pass
 * through WritePayload, which latches failed_ on the first write error. Finish either leaves a
 * closed, complete file or removes it; Abandon is the way out for failures and for the destructor.
 */
#include "update_file/update_file_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/logging.h"
#include "bz2/parallel_bz2_writer.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "update_file/update_file_format.h"

namespace {

FILE* AsFile(void* p) {
  return static_cast<FILE*>(p);
}

void RemoveFile(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove(platform::PathFromUtf8(path), ignored);
}

}  // namespace

UpdateFileWriter::UpdateFileWriter() = default;

UpdateFileWriter::~UpdateFileWriter() {
  if (file_)
    Abandon();
}

bool UpdateFileWriter::Open(const std::string& path, uint32_t version_stamp,
                            int block_size_100k) {
  if (file_ || block_size_100k < 1 || block_size_100k > 9)
    return false;
  FILE* file = platform::OpenFileStream(platform::PathFromUtf8(path), "wb");
  if (!file) {
    PLOG(WARNING) << "create " << path;
    return false;
  }
  // Set before the header is written, so that Abandon can close and remove the file if that write
  // fails.
  file_ = file;
  path_ = path;
  uint8_t header[kUpdateFileHeaderSize];
  StoreLE32(header, kUpdateFileMagic);
  StoreLE32(header + 4, version_stamp);
  StoreLE32(header + 8, 0);
  if (fwrite(header, 1, sizeof(header), file) != sizeof(header)) {
    PLOG(WARNING) << "cannot start update file " << path;
    Abandon();
    return false;
  }
  bz_ = std::make_unique<ParallelBz2Writer>(file, block_size_100k);
  return true;
}

bool UpdateFileWriter::WritePayload(std::string_view bytes) {
  if (!bz_ || failed_)
    return false;
  if (!bz_->Write(bytes.data(), bytes.size())) {
    LOG(WARNING) << "write " << path_;
    failed_ = true;
    return false;
  }
  return true;
}

bool UpdateFileWriter::WriteSectionHead(uint32_t kind, uint32_t new_length,
                                        std::string_view name, uint64_t data_size) {
  // s counts the NUL, so a name has at most 4095 bytes. A rejection here writes nothing and leaves
  // failed_ unset: the stream stays usable for other sections.
  if (name.find('\0') != std::string_view::npos || name.size() + 1 > kMaxUpdateSecNameSize ||
      data_size > UINT32_MAX) {
    LOG(WARNING) << "section " << name << " does not fit the update-file format";
    return false;
  }
  const uint32_t s = static_cast<uint32_t>(name.size() + 1);
  // Zero-filled, which already supplies the name's NUL. For the name "/a", s is 3, the head is 19
  // bytes and f sits at offset 15.
  std::string head(12 + s + 4, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(head.data());
  StoreLE32(p, kind);
  StoreLE32(p + 4, new_length);
  StoreLE32(p + 8, s);
  memcpy(p + 12, name.data(), name.size());
  StoreLE32(p + 12 + s, static_cast<uint32_t>(data_size));
  return WritePayload(head);
}

bool UpdateFileWriter::AddModifySection(std::string_view name, uint32_t new_length,
                                        std::span<const UpdateEdit> edits) {
  // The size precedes the records in the stream, so it is summed first. In 64 bits an oversized
  // list reaches WriteSectionHead's limit instead of wrapping, and passing that limit means each
  // edit's size fits the 32-bit cast below.
  uint64_t size = 0;
  for (const UpdateEdit& edit : edits)
    size += kUpdateEditHeaderSize + edit.bytes.size();
  if (!WriteSectionHead(kUpdateSecModify, new_length, name, size))
    return false;
  for (const UpdateEdit& edit : edits) {
    uint8_t record[kUpdateEditHeaderSize];
    StoreLE32(record, edit.skip);
    StoreLE32(record + 4, static_cast<uint32_t>(edit.bytes.size()));
    if (!WritePayload(std::string_view(reinterpret_cast<char*>(record), sizeof(record))) ||
        !WritePayload(edit.bytes))
      return false;
  }
  return true;
}

bool UpdateFileWriter::AddAddSection(std::string_view name, std::string_view content) {
  return WriteSectionHead(kUpdateSecAdd, 0, name, content.size()) && WritePayload(content);
}

bool UpdateFileWriter::Finish(std::string_view tail) {
  if (!bz_ || failed_ || !WritePayload(tail)) {
    Abandon();
    return false;
  }
  bool ok = bz_->Finish();
  // The bzip2 writer goes before the FILE it writes into is closed; clearing file_ then keeps the
  // destructor from closing it again.
  bz_.reset();
  FILE* file = AsFile(file_);
  file_ = nullptr;
  // fclose flushes what stdio still buffers, so a full disk may show up only here.
  if (fclose(file) != 0)
    ok = false;
  if (!ok) {
    LOG(WARNING) << "cannot finish update file " << path_;
    RemoveFile(path_);
  }
  return ok;
}

void UpdateFileWriter::Abandon() {
  bz_.reset();
  if (file_) {
    fclose(AsFile(file_));
    file_ = nullptr;
    RemoveFile(path_);
  }
}
