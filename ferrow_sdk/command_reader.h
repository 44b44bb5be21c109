// CommandReader: turns one command text handed to ferrowExtendFunc into a
// Command. The text comes from the worker, which builds it from server file
// lists, so every value is checked here: a command that cannot be read is
// refused as a whole, a file entry that cannot be used is kept with an error
// and later reported as a failed file, so one bad entry cannot sink a job.
//
// Stateless; any thread.
#ifndef FERROW_SDK_COMMAND_READER_H_
#define FERROW_SDK_COMMAND_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow_sdk {

// One "downfile" entry: a whole file, or bytes [first, last) of a file.
struct DownloadEntry {
  std::string target_url;  // below "rooturl"
  std::string file_path;   // below "rootpath"; for parts the name reported
  bool is_part = false;
  int64_t size = 0;  // whole file: its size; part: last - first
  int64_t first = 0;
  int64_t last = 0;
  std::string md5;    // 32 lower-case hex digits
  std::string error;  // non-empty: the entry is unusable and fails with this
};

struct DownloadCommand {
  std::string project_id;
  std::string download_id;
  std::string root_path;
  std::string root_url;
  bool log_open = false;
  bool retry_fast = true;
  int thread_count = 4;
  int pcdn = -1;  // -1 when absent
  std::vector<DownloadEntry> entries;
  // Non-empty when the job cannot run at all (no root, unknown checksum);
  // the job then ends at once with this error.
  std::string error;
};

enum class CommandKind { kDownload, kQueueClear, kCancel, kSetOptions };

struct Command {
  CommandKind kind = CommandKind::kDownload;
  DownloadCommand download;
  bool has_net_limit = false;
  int64_t net_limit = 0;  // bytes per second; 0: unlimited
};

class CommandReader {
 public:
  static constexpr size_t kMaxCommandBytes = 256u << 20;
  static constexpr size_t kMaxEntries = 2000000;
  static constexpr int kMaxThreads = 16;

  // Reads `text`. Returns false with `error` set when it is not a command
  // (not JSON, not an object, unknown "methodId", too large).
  static bool Read(std::string_view text, Command* command, std::string* error);
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_COMMAND_READER_H_
