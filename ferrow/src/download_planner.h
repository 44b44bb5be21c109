// DownloadPlanner: works out what the engine must fetch for one start
// request. It reads the servers' version list and file list (or the
// mini-package version text), applies the file filter and the part split,
// and yields one "download" command with its entry count.
//
//   DownloadPlanner planner(config, state, DownloadPlanner::Servers::FromDeployment(),
//                           &ferrow::HttpFetch);
//   DownloadPlanner::Plan plan = planner.PlanForKind();
//   if (plan.count > 0 && !plan.command.empty()) ...   // issue it
//   else plan.failure says why (plan.transient: waiting may heal it)
//
// The planner writes its trace lines (addresses, "strCDNUrl:", failures) to
// standard output and standard error, reports the package version (output
// code 3) through the state's reporting interface, and rewrites the
// bag-version file for kinds 1 and 4. It fetches once and never waits:
// retrying is its caller's (FerrowDownloadNormalTask), which plans again.
//
// Thread: main thread; fetches block it. Borrows `config` and `state`.
#ifndef FERROW_SRC_DOWNLOAD_PLANNER_H_
#define FERROW_SRC_DOWNLOAD_PLANNER_H_

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ferrow/src/download_command.h"
#include "ferrow/src/http_helper.h"

struct DownloadConfig;
class DownloadState;

class DownloadPlanner {
 public:
  // GET of a server document (ferrow::HttpFetch); with `gzip` the body
  // decoded as a gzip stream.
  using Fetcher = std::function<ferrow::FetchResult(const std::string& url, bool gzip)>;

  struct Servers {
    std::string fast_download_host;  // host[:port]
    std::string patch_host;          // host[:port]
    std::string update_host;         // host[:port]
    std::string content_root;        // URL
    static Servers FromDeployment();
  };

  struct Plan {
    std::string command;  // JSON text; empty when there is nothing to issue
    int count = 0;        // entries of the last planner run
    // Why there is no command to issue, for a person: what could not be
    // fetched or read and why ("cannot fetch the version list
    // https://host/qv4fix.data: HTTP 503"). Empty when there is one.
    std::string failure;
    // Waiting may heal the failure: network trouble or a server error.
    bool transient = false;
    // Server documents that arrived and were read in this run; a later run
    // that gets further has made progress.
    int documents = 0;
  };

  // The outcome of choosing the file list, possibly resuming an older one.
  struct FileListChoice {
    std::string list_name;
    std::string version;
    std::string content_address;
    std::string file_list_address;
    bool fetched = false;  // `file_list` already holds the list's text
    std::string file_list;
  };

  // `flag_dir` holds "nolog.txt", "cdn.flag", "retry_fast.flag" and the
  // bag-version files: the worker's current directory when empty.
  DownloadPlanner(DownloadConfig& config,
                  DownloadState& state,
                  Servers servers,
                  Fetcher fetch,
                  std::filesystem::path flag_dir = {});
  DownloadPlanner(const DownloadPlanner&) = delete;
  DownloadPlanner& operator=(const DownloadPlanner&) = delete;
  ~DownloadPlanner();

  // Runs the planner that the configuration's kind selects.
  Plan PlanForKind();

  // One list: the version list `data_name` at `base_address`, its file
  // list, one piece of the command (head when `first`, end when `last`).
  DownloadCommand PlanList(const std::string& data_name,
                           const std::string& base_address,
                           bool first,
                           bool last,
                           int* count);
  Plan PlanPatches(const std::vector<std::string>& patch_names);
  Plan PlanMiniPackage();

  // Chooses the file list for `list_name` (resuming the bag version's list
  // when the rule allows and it can be fetched; otherwise saving
  // `list_name` as the bag version).
  FileListChoice ChooseFileList(const std::string& list_name,
                                const std::string& version,
                                const std::string& content_address,
                                const std::string& base_address);

  // "<scheme>://" for the patch and fast-download servers.
  std::string Scheme() const;

  // `base` and `name` joined by exactly one "/".
  static std::string JoinUrl(const std::string& base, const std::string& name);

 private:
  DownloadCommand::Head MakeHead(const std::string& root_url, bool with_pcdn) const;
  bool FlagExists(const char* name) const;
  void ReportVersion(const std::string& version);
  // Fetches `url`, the document named `what` ("the file list"); on failure
  // notes why and returns false.
  bool Fetch(const std::string& what, const std::string& url, bool gzip, std::string* body);
  // Notes why planning gives nothing; the first cause is kept.
  void Fail(std::string cause, bool transient = false);
  // Fills in `plan`'s failure (a plan that gives nothing always says why).
  void Finish(Plan* plan) const;

  DownloadConfig& config_;
  DownloadState& state_;
  const Servers servers_;
  const Fetcher fetch_;
  const std::filesystem::path flag_dir_;
  std::string failure_;
  bool transient_ = false;
  int documents_ = 0;
};

#endif  // FERROW_SRC_DOWNLOAD_PLANNER_H_
