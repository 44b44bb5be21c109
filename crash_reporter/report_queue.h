// The queue folder: reports waiting for upload, one file each (see
// report_format.h), named "<Unix time in ms, 14 digits>-<pid>-<tag>.report"
// so that names sort oldest first. Writers create "<name>.tmp" and rename it
// when complete, so the uploader never sees half a report; a writer that
// died leaves a .tmp file that Prune() removes an hour later.
//
// The folder holds parameters (the application key among them) and log
// files, so it and its files are private to the user (0700 / 0600).
//
// ReportQueue is a value naming the folder; its functions touch only the
// file system and may run on any thread, in several processes at once.
#ifndef CRASH_REPORTER_REPORT_QUEUE_H_
#define CRASH_REPORTER_REPORT_QUEUE_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"

namespace brakwell {

class ReportQueue {
 public:
  // Reports older than this are dropped unsent.
  static constexpr std::chrono::hours kMaxAge{24 * 30};
  // At most this many reports wait; older ones make room for new ones.
  static constexpr size_t kMaxEntries = 50;
  // Part files older than this belong to writers that died.
  static constexpr std::chrono::hours kStalePartAge{1};

  explicit ReportQueue(std::filesystem::path dir) : dir_(std::move(dir)) {}

  const std::filesystem::path& dir() const { return dir_; }

  // Creates the folder and its missing parents. False when it cannot.
  bool EnsureExists() const;

  // A new entry name (without suffix) unique within this process; names made
  // in the same millisecond sort in the order they were made.
  static std::string NewEntryName(std::chrono::system_clock::time_point now, std::string_view tag);

  // File names of the complete reports, oldest first.
  std::vector<std::string> PendingEntries() const;

  // Drops reports past kMaxAge, stale part files, and the oldest reports
  // beyond kMaxEntries.
  void Prune(std::chrono::system_clock::time_point now) const;

  bool Remove(const std::string& entry) const;

  // The time in a report's name, in ms since the epoch; false when the name
  // does not start with one.
  static bool EntryTimeMs(std::string_view entry, uint64_t* ms);

 private:
  std::filesystem::path dir_;
};

// Writes one report into the queue. Nothing is visible to the uploader
// until Commit(); a writer destroyed without Commit() removes its part file.
class EntryWriter {
 public:
  EntryWriter(const ReportQueue& queue, std::string name);
  EntryWriter(const EntryWriter&) = delete;
  EntryWriter& operator=(const EntryWriter&) = delete;
  ~EntryWriter();

  bool Open();
  bool Append(std::string_view bytes);
  // Appends a file part named `file_name` with the file's content, keeping
  // only its last `max_bytes` bytes (a field "truncated.<file_name>" then
  // gives the full size first). False when the file cannot be read as a
  // regular file; nothing is written then.
  bool AppendFilePart(std::string_view boundary,
                      std::string_view file_name,
                      const std::filesystem::path& path,
                      uint64_t max_bytes);
  bool Commit();

  uint64_t bytes_written() const { return bytes_written_; }
  const std::string& entry_file_name() const { return entry_file_name_; }

 private:
  std::filesystem::path part_path_;
  std::filesystem::path final_path_;
  std::string entry_file_name_;
  platform::File file_;
  bool failed_ = false;
  bool committed_ = false;
  uint64_t bytes_written_ = 0;
};

}  // namespace brakwell

#endif  // CRASH_REPORTER_REPORT_QUEUE_H_
