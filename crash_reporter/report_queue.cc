/*
 * Keeps reports as files whose names carry all the state: ".tmp" marks one being written,
 * ".report" a finished one, and the leading time gives order and age. A writer goes through Open,
 * any number of appends and Commit, whose rename turns the first kind into the second. A failed
 * open or write is remembered, so later appends and Commit refuse too. The queue reads the folder
 * afresh on each call and holds nothing in memory that other processes could make stale.
 */
#include "crash_reporter/report_queue.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "base/logging.h"
#include "crash_reporter/report_format.h"
#include "platform/current_process.h"

namespace brakwell {

namespace fs = std::filesystem;

namespace {

// Must match the "%014" in NewEntryName. The fixed width is what makes text order equal time
// order.
constexpr size_t kTimeDigits = 14;

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

bool ReportQueue::EnsureExists() const {
  std::error_code error;
  fs::create_directories(dir_, error);
  // The folder is tested itself because create_directories also returns false, without an error,
  // when it already exists.
  if (error || !fs::is_directory(dir_, error)) {
    LOG(WARNING) << "crash reporter: cannot create the report queue " << dir_;
    return false;
  }
  // Applied to an existing folder too, since create_directories leaves its mode alone and the
  // umask shapes that of a new one.
  fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::replace, error);
  return true;
}

std::string ReportQueue::NewEntryName(std::chrono::system_clock::time_point now,
                                      std::string_view tag) {
  // Shared by all threads of the process, so two names made in the same millisecond still differ;
  // the process id separates processes.
  static std::atomic<unsigned> sequence{0};
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  char text[96];
  // At 1700000000123 ms, process 42 with tag "r" gets "01700000000123-42-r000001" on its first
  // call. The tag is printed with a precision because a string_view need not end in a NUL, and is
  // cut to 16 characters so that the name fits the buffer.
  std::snprintf(text, sizeof(text), "%014" PRIu64 "-%d-%.*s%06u", static_cast<uint64_t>(ms),
                platform::CurrentProcessId(), static_cast<int>(std::min<size_t>(tag.size(), 16)),
                tag.data(), sequence.fetch_add(1) + 1);
  return text;
}

bool ReportQueue::EntryTimeMs(std::string_view entry, uint64_t* ms) {
  // The length test comes first so that the character after the digits exists when it is read.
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
  // The error_code forms do not throw, so a missing folder gives an empty list. increment() resets
  // `error`, so an entry that vanishes during the is_regular_file check does not end the scan.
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
    // Judged by the file's last write, not by the time in its name, so a slow writer that keeps
    // appending is not taken for dead. The separate error variable keeps one vanished file from
    // stopping the loop.
    if (!time_error && fs::file_time_type::clock::now() - written > kStalePartAge)
      fs::remove(it->path(), time_error);
  }

  std::vector<std::string> entries = PendingEntries();
  std::vector<std::string> kept;
  for (std::string& entry : entries) {
    uint64_t ms = 0;
    // The result needs no check: PendingEntries returns only names whose time parses.
    EntryTimeMs(entry, &ms);
    // Written as a sum because now_ms - ms would wrap for a report dated in the future, after a
    // clock change for example, and drop it at once.
    if (ms + max_age_ms < now_ms) {
      LOG(WARNING) << "crash reporter: dropping report " << entry << ", unsent for too long";
      Remove(entry);
    } else {
      kept.push_back(std::move(entry));
    }
  }
  // The sum also avoids a wrap when fewer than kMaxEntries are kept. With 52 kept, i = 0 and 1
  // pass, which are the two oldest because the list is sorted.
  for (size_t i = 0; i + kMaxEntries < kept.size(); ++i) {
    LOG(WARNING) << "crash reporter: dropping report " << kept[i] << ", queue full";
    Remove(kept[i]);
  }
}

bool ReportQueue::Remove(const std::string& entry) const {
  std::error_code error;
  // Also false when the file is already gone, which can happen when several processes share the
  // folder.
  return fs::remove(dir_ / entry, error);
}

EntryWriter::EntryWriter(const ReportQueue& queue, std::string name)
    : part_path_(queue.dir() / (name + kEntryPartSuffix)),
      final_path_(queue.dir() / (name + kEntrySuffix)),
      entry_file_name_(name + kEntrySuffix) {}

EntryWriter::~EntryWriter() {
  file_.Close();
  // After a commit the part file has become the report, so there is nothing to remove.
  if (!committed_ && !part_path_.empty()) {
    std::error_code ignored;
    fs::remove(part_path_, ignored);
  }
}

bool EntryWriter::Open() {
  file_ = platform::File(
      part_path_, platform::File::kWrite | platform::File::kCreate | platform::File::kExclusive,
      0600);
  if (!file_.IsValid()) {
    LOG(WARNING) << "crash reporter: cannot create " << part_path_ << ": " << file_.ErrorText();
    failed_ = true;
    return false;
  }
  return true;
}

bool EntryWriter::Append(std::string_view bytes) {
  if (failed_ || !file_.IsValid())
    return false;
  if (!file_.WriteAll(bytes.data(), bytes.size())) {
    LOG(WARNING) << "crash reporter: cannot write " << part_path_ << ": " << file_.ErrorText();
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
  if (failed_ || !file_.IsValid())
    return false;
  // kNoWait: a FIFO put where a log file was expected must not hang us; the
  // regular-file check below then refuses it.
  platform::File in(path, platform::File::kRead | platform::File::kNoWait);
  if (!in.IsValid() || !in.IsRegularFile())
    return false;
  const int64_t length = in.GetLength();
  if (length < 0)
    return false;
  uint64_t size = static_cast<uint64_t>(length);
  // With 108 bytes and a limit of 16, copying starts at 92 and keeps the last 16.
  uint64_t start = size > max_bytes ? size - max_bytes : 0;
  if (start > 0) {
    if (!in.Seek(static_cast<int64_t>(start)))
      return false;
    // Every refusal comes before this first append, so a file that cannot be used leaves no trace
    // in the report.
    Append(FormFieldPart(boundary, "truncated." + std::string(file_name), std::to_string(size)));
  }
  Append(FilePartHeader(boundary, file_name));
  // The file may grow while it is copied (a log being written): copy what
  // was there, never more than the limit.
  uint64_t left = std::min(size - start, max_bytes);
  char buffer[64 * 1024];
  while (left > 0 && !failed_) {
    int64_t got = in.Read(buffer, static_cast<size_t>(std::min<uint64_t>(left, sizeof(buffer))));
    if (got <= 0)
      break;  // shrunk meanwhile: the part ends early, the report stays well-formed
    Append(std::string_view(buffer, static_cast<size_t>(got)));
    left -= static_cast<uint64_t>(got);
  }
  in.Close();
  Append("\r\n");
  // False here means a write error partway through, not a refused file; Commit will then fail as
  // well.
  return !failed_;
}

bool EntryWriter::Commit() {
  if (failed_ || !file_.IsValid())
    return false;
  // Closed before the rename because some write errors only show up on close, and such a report
  // must not become visible.
  if (!file_.Close()) {
    LOG(WARNING) << "crash reporter: cannot write " << part_path_ << ": " << file_.ErrorText();
    return false;
  }
  std::error_code error;
  // Both names are in the same folder, so on POSIX systems the rename is atomic: a reader finds no
  // report or the whole one. If it fails, committed_ stays false and the destructor removes the
  // part file.
  fs::rename(part_path_, final_path_, error);
  if (error) {
    LOG(WARNING) << "crash reporter: cannot rename " << part_path_ << ": " << error.message();
    return false;
  }
  committed_ = true;
  return true;
}

}  // namespace brakwell
