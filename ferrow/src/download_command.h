// DownloadCommand: the engine's "download" command, built up in pieces by
// the planners and written out as JSON with every text escaped, so that no
// path, name or address from the request or the server can change the
// command's structure.
//
// The command has a head (the job's settings), the file entries, and an
// end. A planner run marked "first" adds the head, one marked "last" adds
// the end; pieces are joined in order (the patch planner runs the list
// planner once per patch). A command that lacks its head or its end (the
// first or last patch list gave nothing) is incomplete and is not issued.
//
//   {"methodId":"download","projectid":"qv2","downloadid":"1700000000000",
//    "logopen":"true","threadnum":"4","type":"patch","rootpath":"D:\\Game",
//    "rooturl":"https://...","chf":"md5","retry_fast":"true","pcdn":1,
//    "downfile":[{"targeturl":"a.dat","filepath":"a.dat","size":12,"hash":"..."},
//                {"targeturl":"b.dat","filepath":"b.dat.0","first":0,"last":64,"hash":"..."}]}
//
// Thread: a plain value; the worker builds it on its main thread.
#ifndef FERROW_SRC_DOWNLOAD_COMMAND_H_
#define FERROW_SRC_DOWNLOAD_COMMAND_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class DownloadCommand {
 public:
  struct Head {
    int64_t download_id = 0;
    bool log_open = false;
    std::string thread_count;
    std::string root_path;
    std::string root_url;
    bool retry_fast = true;
    std::optional<int> pcdn;  // absent in the mini-package form
  };

  // A whole file, or (when `part` is set) bytes [first, last) of it stored
  // as "<name>.<part id>".
  struct Entry {
    std::string target_url;
    std::string file_path;
    int64_t size = 0;
    bool part = false;
    int64_t first = 0;
    int64_t last = 0;
    std::string hash;
  };

  static Entry FileEntry(const std::string& name, int64_t size, const std::string& md5);
  static Entry PartEntry(const std::string& name,
                         const std::string& part_id,
                         int64_t first,
                         int64_t last,
                         const std::string& md5);

  void SetHead(Head head) { head_ = std::move(head); }
  void AddEntry(Entry entry) { entries_.push_back(std::move(entry)); }
  void Close() { closed_ = true; }

  // Appends `piece` after this command's entries: its head (if any) is kept
  // only when this command has none and no entries yet, its end closes this.
  void Append(DownloadCommand piece);

  bool empty() const { return !head_ && entries_.empty() && !closed_; }
  bool has_head() const { return head_.has_value(); }
  bool closed() const { return closed_; }
  bool IsComplete() const { return head_.has_value() && closed_; }
  const std::vector<Entry>& entries() const { return entries_; }

  // The JSON text of a complete command; empty for an incomplete one.
  std::string ToJson() const;

 private:
  std::optional<Head> head_;
  std::vector<Entry> entries_;
  bool closed_ = false;
};

// The engine's control commands.
std::string DownloadQueueClearCommand();
std::string DownloadCancelCommand();
// "downloadsetoptions" with "netlimit" `bytes_per_second` in both "options"
// and "appendoptions".
std::string DownloadSetOptionsCommand(int64_t bytes_per_second);

#endif  // FERROW_SRC_DOWNLOAD_COMMAND_H_
