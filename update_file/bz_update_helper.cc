#include "update_file/bz_update_helper.h"

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "bz2/parallel_bz2_reader.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/text_encoding.h"
#include "update_file/patch_reporter.h"

namespace {

// libbzip2 takes an int count; larger amounts are read in pieces of this size.
constexpr uint64_t kReadPiece = 16u << 20;
// Section buffers above this are released rather than kept for the next
// section, so one huge added file does not pin its memory for the whole run.
constexpr size_t kKeepCapacity = 64u << 20;

// Names come in the publisher's code page: UTF-8 is taken as it is, anything
// else is read as the Chinese code page (936). False when it is neither.
bool NameToUTF8(const char* bytes, size_t size, std::string* out) {
  std::string_view raw(bytes, size);
  if (base::IsStringUTF8(raw)) {
    out->assign(raw);
    return true;
  }
  return platform::GbkToUtf8(raw, out);
}

}  // namespace

void BzUpdateHelper::FreeDeleter::operator()(uint8_t* p) const {
  free(p);
}

BzUpdateHelper::BzUpdateHelper(PatchReporter* reporter) : reporter_(reporter) {}

BzUpdateHelper::~BzUpdateHelper() {
  reader_.reset();
  if (file_)
    fclose(file_);
}

bool BzUpdateHelper::Open(uint32_t expected_version,
                          const std::string& file_name,
                          const std::string& full_path) {
  expected_version_ = expected_version;
  file_name_ = file_name;
  file_ = platform::OpenFileStream(platform::PathFromUtf8(full_path), "rb");
  if (!file_) {
    reporter_->Errorf("打开 %s 文件失败\n", full_path.c_str());
    return false;
  }
  uint8_t header[kUpdateFileHeaderSize];
  if (fread(header, 1, sizeof(header), file_) != sizeof(header)) {
    error_text_ += base::StringPrintf("读取 %s 文件头信息失败", file_name_.c_str());
    return false;
  }
  magic_ = LoadLE32(header);
  version_stamp_ = LoadLE32(header + 4);
  reserved_ = LoadLE32(header + 8);
  if (magic_ != kUpdateFileMagic) {
    error_text_ += base::StringPrintf("%s 不是合法的更新文件", file_name_.c_str());
    return false;
  }
  if (version_stamp_ != expected_version_) {
    error_text_ += base::StringPrintf("%s 版本号不正确!", file_name_.c_str());
    return false;
  }
  // The payload is decoded block by block, on several threads when it is
  // large; its bzip2 header is first read with the first section.
  reader_ = std::make_unique<ParallelBz2Reader>(fileno(file_), kUpdateFileHeaderSize);
  return true;
}

const UpdateSec* BzUpdateHelper::GetUpdateSec() {
  const UpdateSec* section = GetUpdateSecHead();
  return section ? ReadSecData() : nullptr;
}

const UpdateSec* BzUpdateHelper::GetUpdateSecHead() {
  if (!reader_)
    return nullptr;
  if (data_left_) {
    // The payload would be read from inside the last section's data.
    LOG(ERROR) << file_name_ << ": section " << section_.name << " not read to its end";
    error_text_ += "读取UpdateSec头出错";
    return nullptr;
  }
  if (capacity_ > kKeepCapacity) {
    buffer_.reset();
    capacity_ = 0;
  }
  if (!Reserve(kUpdateSecHeadSize, kUpdateSecHeadSize)) {
    Fail(BZ_MEM_ERROR, "内存不足, 读取UpdateSec头出错", "读取UpdateSec头出错");
    return nullptr;
  }
  memset(buffer_.get(), 0, kUpdateSecHeadSize);

  // A head read that meets the end of the stream is the normal end: whatever
  // it delivered is the tail.
  int bzerror = BZ_OK;
  uint64_t got = Read(0, kUpdateSecHeadSize, &bzerror);
  if (bzerror == BZ_STREAM_END) {
    finished_ = true;
    tail_size_ = got;
    return nullptr;
  }
  if (bzerror != BZ_OK || got != kUpdateSecHeadSize) {
    Fail(bzerror, "内存不足, 读取UpdateSec头出错", "读取UpdateSec头出错");
    return nullptr;
  }

  const uint32_t s = LoadLE32(buffer_.get() + 8);
  // s counts the NUL, so it is at least 1; a longer name than any path is
  // refused before it sizes the buffer.
  if (s == 0 || s > kMaxUpdateSecNameSize) {
    LOG(WARNING) << file_name_ << ": section name size " << s << " refused";
    error_text_ += "读取UpdateSec 名称出错";
    return nullptr;
  }
  const size_t name_end = 12 + static_cast<size_t>(s);
  if (!Reserve(name_end + 4, name_end + 4)) {
    Fail(BZ_MEM_ERROR, "内存不足, 读取UpdateSec 长度出错", "读取UpdateSec 长度出错");
    return nullptr;
  }
  got = Read(kUpdateSecHeadSize, s + 3, &bzerror);
  if (bzerror != BZ_OK || got != s + 3) {
    Fail(bzerror, "内存不足, 读取UpdateSec 长度出错", "读取UpdateSec 长度出错");
    return nullptr;
  }
  const char* name = reinterpret_cast<const char*>(buffer_.get() + 12);
  const void* nul = memchr(name, '\0', s);
  if (!nul || !NameToUTF8(name, static_cast<const char*>(nul) - name, &section_.name)) {
    LOG(WARNING) << file_name_ << ": section name "
                 << (nul ? "not in GBK or UTF-8" : "without NUL");
    error_text_ += "读取UpdateSec 名称出错";
    return nullptr;
  }

  section_.kind = LoadLE32(buffer_.get());
  section_.new_length = LoadLE32(buffer_.get() + 4);
  section_.data = nullptr;
  section_.data_size = LoadLE32(buffer_.get() + name_end);
  data_offset_ = name_end + 4;
  data_left_ = section_.data_size;
  reporter_->Infof("GetUpdateSec %s, len %u\n", section_.name.c_str(), section_.data_size);
  return &section_;
}

const UpdateSec* BzUpdateHelper::ReadSecData() {
  const uint64_t f = data_left_;
  const uint64_t total = data_offset_ + f;
  data_left_ = 0;
  if (total > max_section_size_ || total > SIZE_MAX) {
    LOG(WARNING) << file_name_ << ": section of " << total << " bytes refused";
    Fail(BZ_MEM_ERROR, "内存不足, 读取UpdateSec Data出错", "读取UpdateSec Data出错");
    return nullptr;
  }
  int bzerror = BZ_OK;
  const uint64_t got = Read(data_offset_, f, &bzerror);
  if ((bzerror != BZ_OK && bzerror != BZ_STREAM_END) || got != f) {
    Fail(bzerror, "内存不足, 读取UpdateSec Data出错", "读取UpdateSec Data出错");
    return nullptr;
  }
  section_.data = buffer_.get() + data_offset_;
  return &section_;
}

bool BzUpdateHelper::ReadSecDataPiece(size_t max_size, const uint8_t** piece, size_t* size) {
  *piece = nullptr;
  *size = 0;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(data_left_, max_size));
  if (want == 0)
    return true;
  // The pieces reuse the section buffer from its start: the head and the
  // name have been taken out of it already.
  int bzerror = BZ_OK;
  const uint64_t got = Read(0, want, &bzerror);
  // The stream may end with the section's last piece, not before it.
  const bool ended_early = bzerror == BZ_STREAM_END && got < data_left_;
  if ((bzerror != BZ_OK && bzerror != BZ_STREAM_END) || got != want || ended_early) {
    data_left_ = 0;
    Fail(bzerror, "内存不足, 读取UpdateSec Data出错", "读取UpdateSec Data出错");
    return false;
  }
  data_left_ -= want;
  *piece = buffer_.get();
  *size = want;
  return true;
}

size_t BzUpdateHelper::peak_decoded_bytes() const {
  return reader_ ? reader_->peak_held_bytes() : 0;
}

bool BzUpdateHelper::Reserve(size_t size, size_t limit) {
  if (size <= capacity_)
    return true;
  size_t grown = capacity_ > limit / 2 ? limit : std::min(limit, capacity_ * 2);
  size_t new_capacity = std::max(size, grown);
  void* p = realloc(buffer_.get(), new_capacity);
  if (!p)
    return false;
  buffer_.release();
  buffer_.reset(static_cast<uint8_t*>(p));
  capacity_ = new_capacity;
  peak_capacity_ = std::max(peak_capacity_, capacity_);
  return true;
}

uint64_t BzUpdateHelper::Read(size_t offset, uint64_t size, int* bzerror) {
  // The buffer grows piece by piece with the data that actually arrives, so a
  // section that claims gigabytes but ends early costs only what it carried.
  const size_t limit = offset + size;
  uint64_t got = 0;
  *bzerror = BZ_OK;
  while (got < size) {
    const uint64_t want = std::min(size - got, kReadPiece);
    if (!Reserve(offset + got + want, limit)) {
      *bzerror = BZ_MEM_ERROR;
      break;
    }
    int n = reader_->Read(buffer_.get() + offset + got, static_cast<int>(want), bzerror);
    if (*bzerror != BZ_OK && *bzerror != BZ_STREAM_END)
      break;
    got += static_cast<uint64_t>(n);
    if (*bzerror == BZ_STREAM_END)
      break;
  }
  return got;
}

void BzUpdateHelper::Fail(int bzerror, const char* out_of_memory_text, const char* text) {
  if (bzerror != BZ_OK && bzerror != BZ_STREAM_END)
    LOG(WARNING) << file_name_ << ": bzip2 error " << bzerror;
  error_text_ += bzerror == BZ_MEM_ERROR ? out_of_memory_text : text;
}
