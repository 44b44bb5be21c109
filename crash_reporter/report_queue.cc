#include "crash_reporter/report_queue.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "base/logging.h"
#include "crash_reporter/report_format.h"

namespace brakwell {

namespace fs = std::filesystem;

namespace {

constexpr size_t kTimeDigits = 14;

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

}  // namespace

bool ReportQueue::EnsureExists() const {
  std::error_code error;
  fs::create_directories(dir_, error);
  if (error || !fs::is_directory(dir_, error)) {
    LOG(WARNING) << "crash reporter: cannot create the report queue " << dir_;
    return false;
  }
  ::chmod(dir_.c_str(), 0700);
  return true;
}

std::string ReportQueue::NewEntryName(std::chrono::system_clock::time_point now,
                                      std::string_view tag) {
  static std::atomic<unsigned> sequence{0};
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  char text[96];
  std::snprintf(text, sizeof(text), "%014" PRIu64 "-%d-%.*s%06u", static_cast<uint64_t>(ms),
                static_cast<int>(::getpid()), static_cast<int>(std::min<size_t>(tag.size(), 16)),
                tag.data(), sequence.fetch_add(1) + 1);
  return text;
}

bool ReportQueue::EntryTimeMs(std::string_view entry, uint64_t* ms) {
  if (entry.size() <= kTimeDigits || entry[kTimeDigits] != '-')
    return false;
  uint64_t value = 0;
  for (size_t i = 0; i < kTimeDigits; ++i) {
    if (entry[i] < '0' || entry[i] > '9')
      return false;
    value = value * 10 + static_cast<uint64_t>(entry[i] - '0');
  }
  *ms = value;
  return true;
}

std::vector<std::string> ReportQueue::PendingEntries() const {
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    uint64_t ms;
    if (EndsWith(name, kEntrySuffix) && EntryTimeMs(name, &ms) && it->is_regular_file(error))
      entries.push_back(std::move(name));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

void ReportQueue::Prune(std::chrono::system_clock::time_point now) const {
  const uint64_t now_ms = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count());
  const uint64_t max_age_ms =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(kMaxAge).count());
  std::error_code error;
  for (fs::directory_iterator it(dir_, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!EndsWith(name, kEntryPartSuffix))
      continue;
    std::error_code time_error;
    auto written = fs::last_write_time(it->path(), time_error);
    if (!time_error && fs::file_time_type::clock::now() - written > kStalePartAge)
      fs::remove(it->path(), time_error);
  }

  std::vector<std::string> entries = PendingEntries();
  std::vector<std::string> kept;
  for (std::string& entry : entries) {
    uint64_t ms = 0;
    EntryTimeMs(entry, &ms);
    if (ms + max_age_ms < now_ms) {
      LOG(WARNING) << "crash reporter: dropping report " << entry << ", unsent for too long";
      Remove(entry);
    } else {
      kept.push_back(std::move(entry));
    }
  }
  for (size_t i = 0; i + kMaxEntries < kept.size(); ++i) {
    LOG(WARNING) << "crash reporter: dropping report " << kept[i] << ", queue full";
    Remove(kept[i]);
  }
}

bool ReportQueue::Remove(const std::string& entry) const {
  std::error_code error;
  return fs::remove(dir_ / entry, error);
}

EntryWriter::EntryWriter(const ReportQueue& queue, std::string name)
    : part_path_(queue.dir() / (name + kEntryPartSuffix)),
      final_path_(queue.dir() / (name + kEntrySuffix)),
      entry_file_name_(name + kEntrySuffix) {}

EntryWriter::~EntryWriter() {
  if (fd_ >= 0)
    ::close(fd_);
  if (!committed_ && !part_path_.empty())
    ::unlink(part_path_.c_str());
}

bool EntryWriter::Open() {
  fd_ = ::open(part_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    PLOG(WARNING) << "crash reporter: cannot create " << part_path_;
    failed_ = true;
    return false;
  }
  return true;
}

bool EntryWriter::Append(std::string_view bytes) {
  if (failed_ || fd_ < 0)
    return false;
  if (!WriteAll(fd_, bytes.data(), bytes.size())) {
    PLOG(WARNING) << "crash reporter: cannot write " << part_path_;
    failed_ = true;
    return false;
  }
  bytes_written_ += bytes.size();
  return true;
}

bool EntryWriter::AppendFilePart(std::string_view boundary,
                                 std::string_view file_name,
                                 const fs::path& path,
                                 uint64_t max_bytes) {
  if (failed_ || fd_ < 0)
    return false;
  // O_NONBLOCK: a FIFO put where a log file was expected must not hang us;
  // the regular-file check below then refuses it.
  int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0)
    return false;
  struct stat info;
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(in);
    return false;
  }
  uint64_t size = static_cast<uint64_t>(info.st_size);
  uint64_t start = size > max_bytes ? size - max_bytes : 0;
  if (start > 0) {
    if (::lseek(in, static_cast<off_t>(start), SEEK_SET) < 0) {
      ::close(in);
      return false;
    }
    Append(FormFieldPart(boundary, "truncated." + std::string(file_name), std::to_string(size)));
  }
  Append(FilePartHeader(boundary, file_name));
  // The file may grow while it is copied (a log being written): copy what
  // was there, never more than the limit.
  uint64_t left = std::min(size - start, max_bytes);
  char buffer[64 * 1024];
  while (left > 0 && !failed_) {
    ssize_t got = ::read(in, buffer, static_cast<size_t>(std::min<uint64_t>(left, sizeof(buffer))));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;  // shrunk meanwhile: the part ends early, the report stays well-formed
    Append(std::string_view(buffer, static_cast<size_t>(got)));
    left -= static_cast<uint64_t>(got);
  }
  ::close(in);
  Append("\r\n");
  return !failed_;
}

bool EntryWriter::Commit() {
  if (failed_ || fd_ < 0)
    return false;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    PLOG(WARNING) << "crash reporter: cannot write " << part_path_;
    return false;
  }
  if (::rename(part_path_.c_str(), final_path_.c_str()) != 0) {
    PLOG(WARNING) << "crash reporter: cannot rename " << part_path_;
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace brakwell
