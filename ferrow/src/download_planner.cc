/*
 * Turns one start request into a single JSON command for the engine. PlanForKind clears the
 * failure, transient flag and document count, picks a planner by kind and lets Finish settle the
 * outcome. List kinds go from version list through ChooseFileList to file list, then to one entry
 * per file or part; patches append such pieces into one command, and the mini package is read from
 * a plain text. Helpers note trouble through Fail and return empty results, so success is judged
 * from the failure text, count and command together.
 */
#include "ferrow/src/download_planner.h"

#include <charconv>
#include <cstdio>
#include <system_error>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "ferrow/src/bag_version_file.h"
#include "ferrow/src/download_config.h"
#include "ferrow/src/download_state.h"
#include "ferrow/src/list_version.h"
#include "ferrow/src/send_msg_to_server_delegate.h"
#include "ferrow/src/server_file_lists.h"
#include "ipc_protocol/ferrow_messages.h"
#include "platform/deployment.h"

namespace {

// Longest data name of a patch's version list, as the original buffer held.
constexpr size_t kMaxPatchDataName = 1023;

// A resume only makes sense for a package a few builds older than the
// current one; further back, the newest package is the better download.
constexpr int64_t kMaxResumeDistance = 10;

// Where the path of `url` starts ("/" after scheme and host); the end of
// `url` when it has no path.
size_t PathStart(const std::string& url) {
  const size_t scheme = url.find("://");
  const size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return slash == std::string::npos ? url.size() : slash;
}

// The first-character test turns away "-5", which from_chars would accept. Requiring ptr == end
// refuses trailing text such as "100x", and a number beyond int64 fails through ec.
bool ParseDecimalInt64(const std::string& text, int64_t* value) {
  if (text.empty() || text[0] < '0' || text[0] > '9')
    return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

}  // namespace

// The values are matched to the fields by position, so this order has to follow the declaration of
// Servers; four strings in the wrong order would still compile.
DownloadPlanner::Servers DownloadPlanner::Servers::FromDeployment() {
  const platform::Deployment& deployment = platform::GetDeployment();
  return {deployment.fast_download_host, deployment.patch_host, deployment.update_host,
          deployment.content_root};
}

DownloadPlanner::DownloadPlanner(DownloadConfig& config,
                                 DownloadState& state,
                                 Servers servers,
                                 Fetcher fetch,
                                 std::filesystem::path flag_dir)
    : config_(config),
      state_(state),
      servers_(std::move(servers)),
      fetch_(std::move(fetch)),
      flag_dir_(std::move(flag_dir)) {}

DownloadPlanner::~DownloadPlanner() = default;

std::string DownloadPlanner::Scheme() const {
  return config_.use_https ? "https://" : "http://";
}

// Strips every slash at the end of base and at the start of name, then puts one between them.
// Slashes inside name stay, and a base made of slashes alone counts as empty.
std::string DownloadPlanner::JoinUrl(const std::string& base, const std::string& name) {
  size_t base_end = base.find_last_not_of('/');
  size_t name_begin = name.find_first_not_of('/');
  std::string url = base_end == std::string::npos ? std::string() : base.substr(0, base_end + 1);
  url += '/';
  if (name_begin != std::string::npos)
    url.append(name, name_begin);
  return url;
}

// The error_code overload keeps a file system error from throwing; such an error reads as "flag
// not there".
bool DownloadPlanner::FlagExists(const char* name) const {
  std::error_code ec;
  return std::filesystem::exists(flag_dir_ / name, ec);
}

// Flag files are looked up again for each head, so adding or removing one takes effect at the next
// plan. Without with_pcdn the field keeps its default and the command has no "pcdn" key.
DownloadCommand::Head DownloadPlanner::MakeHead(const std::string& root_url, bool with_pcdn) const {
  DownloadCommand::Head head;
  head.download_id = config_.download_id;
  head.log_open = config_.engine_log && !FlagExists("nolog.txt");
  head.thread_count = config_.thread_count;
  head.root_path = config_.root_path;
  head.root_url = root_url;
  head.retry_fast = !FlagExists("retry_fast.flag");
  if (with_pcdn)
    head.pcdn = FlagExists("cdn.flag") ? 0 : 1;
  return head;
}

void DownloadPlanner::ReportVersion(const std::string& version) {
  std::u16string text = base::UTF8ToUTF16(version);
  state_.Report([&text](SendMsgToServerDelegate& reporter) {
    reporter.SendOutput(IPC::kOutputVersion, text);
  });
}

bool DownloadPlanner::Fetch(const std::string& what,
                            const std::string& url,
                            bool gzip,
                            std::string* body) {
  ferrow::FetchResult result = fetch_(url, gzip);
  if (!result.ok()) {
    // An answer that came but could not be decoded was fetched, not read.
    const bool answered = result.status > 0 && result.status < 400;
    // Status 200 with an undecodable body gives "cannot read", while status 0 or 503 gives "cannot
    // fetch". On both paths *body is left as it was.
    Fail((answered ? "cannot read " : "cannot fetch ") + what + " " + url + ": " + result.error,
         result.transient);
    return false;
  }
  *body = std::move(result.body);
  return true;
}

// Returning early also protects transient_, which must describe the same cause as the text. A
// later, more general failure such as the one in PlanPatches therefore cannot hide the first.
void DownloadPlanner::Fail(std::string cause, bool transient) {
  if (!failure_.empty())
    return;
  failure_ = std::move(cause);
  transient_ = transient;
}

// The count is not cleared on failure, so a caller has to look at the command as well. With no
// noted cause, as for an empty patch list, the text becomes "nothing to download".
void DownloadPlanner::Finish(Plan* plan) const {
  plan->documents = documents_;
  if (failure_.empty() && plan->count > 0 && !plan->command.empty())
    return;
  // Part of a package is no package: nothing is issued after a failure.
  plan->command.clear();
  plan->failure = failure_.empty() ? "nothing to download" : failure_;
  plan->transient = transient_;
}

DownloadPlanner::Plan DownloadPlanner::PlanForKind() {
  // These three fields belong to one run. A planner that is used again would otherwise keep the
  // old failure, and Finish would discard a good command.
  failure_.clear();
  transient_ = false;
  documents_ = 0;
  const std::string fast_base = Scheme() + servers_.fast_download_host;
  Plan plan;
  DownloadCommand command;
  // The list kinds pass true for both first and last, so their single piece carries head and end
  // and is a complete command. Kind 1 and unknown kinds share the default branch.
  switch (config_.kind) {
    case 2:
      plan = PlanPatches(config_.patch_names);
      break;
    case 5:
      plan = PlanMiniPackage();
      break;
    case 4:
      command = PlanList("qv2fix.data", fast_base, true, true, &plan.count);
      plan.command = command.ToJson();
      break;
    case 6:
      command = PlanList("qv4fix.data", fast_base, true, true, &plan.count);
      plan.command = command.ToJson();
      break;
    default:
      command = PlanList("qv3_setup.exe.data", fast_base, true, true, &plan.count);
      plan.command = command.ToJson();
      break;
  }
  Finish(&plan);
  return plan;
}

// Starts from the newest list and replaces it by the bag version's list if that one is close
// enough and can be fetched. In that case the bag version stays as it is, so a later run can
// resume the same package again.
DownloadPlanner::FileListChoice DownloadPlanner::ChooseFileList(const std::string& list_name,
                                                                const std::string& version,
                                                                const std::string& content_address,
                                                                const std::string& base_address) {
  FileListChoice choice;
  choice.list_name = list_name;
  choice.version = version;
  choice.content_address = content_address;
  choice.file_list_address = JoinUrl(base_address, list_name);

  const std::string& bag = config_.bag_version;
  const std::string bag_version = ferrow::VersionOfListName(bag);
  // The version names a folder of the content address: a host such as
  // 127.0.0.1 can hold the text too.
  const size_t in_content = content_address.find(version, PathStart(content_address));
  bool resumable = !bag.empty() && list_name.find(version) != std::string::npos &&
                   in_content != std::string::npos && in_content > 0;
  if (resumable) {
    // The size checks stand before the index [2] and guard it through short-circuiting. From
    // 2.0.1199 to 2.0.1208 the distance is 9 and the resume goes on; from 2.0.1198 it is 10 and
    // the newest list is taken.
    ferrow::ListVersion current = ferrow::ListVersion::Parse(version);
    ferrow::ListVersion older = ferrow::ListVersion::Parse(bag_version);
    resumable = older.CompareTo(current) < 0 && current.components().size() == 3 &&
                older.components().size() == 3 &&
                static_cast<int64_t>(current.components()[2]) -
                        static_cast<int64_t>(older.components()[2]) <
                    kMaxResumeDistance;
  }
  if (resumable) {
    // This calls fetch_ directly, not Fetch, because a missing older list is no failure: planning
    // simply goes on with the newest one. Through Fetch the noted cause would make Finish drop the
    // command.
    ferrow::FetchResult older = fetch_(JoinUrl(base_address, bag), true);
    std::string& older_list = older.body;
    if (older.ok() && !older_list.empty()) {
      // The text before the version is kept and everything from it onward is replaced:
      // ".../qv2/2.0.1208/" becomes ".../qv2/2.0.1200", without the closing slash.
      choice.content_address = content_address.substr(0, in_content) + bag_version;
      choice.version = bag_version;
      choice.list_name = bag;
      choice.file_list_address = JoinUrl(base_address, bag);
      choice.fetched = true;
      choice.file_list = std::move(older_list);
      return choice;
    }
  }
  // Memory and file are updated together, before the new file list is fetched. If that fetch
  // fails, the next plan finds equal versions, does not try to resume and takes the newest list
  // again.
  if (ferrow::KindKeepsBagVersion(config_.kind)) {
    config_.bag_version = list_name;
    ferrow::SaveBagVersion(config_.kind, list_name, flag_dir_);
  }
  return choice;
}

// Each return of an empty command before the end has a cause noted through Fail, which PlanPatches
// relies on to stop. The count starts from zero on every call, so it covers this list alone.
DownloadCommand DownloadPlanner::PlanList(const std::string& data_name,
                                          const std::string& base_address,
                                          bool first,
                                          bool last,
                                          int* count) {
  *count = 0;
  const std::string version_list_address = JoinUrl(base_address, data_name);
  std::string version_list;
  // The result is kept in a variable so that the address is printed whether or not the fetch
  // worked.
  const bool fetched = Fetch("the version list", version_list_address, false, &version_list);
  std::printf("%s\n", version_list_address.c_str());
  if (!fetched)
    return DownloadCommand();

  std::string content_address, read_error;
  std::string list_name = ferrow::ReadVersionList(
      version_list, ferrow::ListContext(base_address, data_name), &content_address, &read_error);
  if (content_address.empty() || list_name.empty()) {
    std::fprintf(stderr, "CDNUrl or curVersionName failed url:%s versionName:%s\n",
                 content_address.c_str(), list_name.c_str());
    // read_error can be empty here: a list with an empty url attribute parses without an error but
    // gives no address to download from.
    Fail("cannot read the version list " + version_list_address + ": " +
         (read_error.empty() ? "no content address" : read_error));
    return DownloadCommand();
  }
  ++documents_;

  FileListChoice choice = ChooseFileList(list_name, ferrow::VersionOfListName(list_name),
                                         content_address, base_address);
  // Sent before the file list is fetched, so the version is reported even when that fetch then
  // fails. After a resume it is the older version.
  ReportVersion(choice.version);

  std::printf("%s\n", choice.file_list_address.c_str());
  if (!choice.fetched &&
      !Fetch("the file list", choice.file_list_address, true, &choice.file_list)) {
    return DownloadCommand();
  }
  std::vector<ferrow::ServerFileEntry> files = ferrow::ReadFileList(
      choice.file_list, ferrow::ListContext(base_address, choice.list_name), &read_error);
  // A list with no files and no error is not refused here. It counts as a document read and ends
  // in the "nothing to download" failure below.
  if (files.empty() && !read_error.empty()) {
    Fail("cannot read the file list " + choice.file_list_address + ": " + read_error);
    return DownloadCommand();
  }
  ++documents_;

  std::printf("strCDNUrl:%s\n", choice.content_address.c_str());
  std::string root_url = choice.content_address;
  // The colon is part of the comparison, so "https:" does not match and is left alone. The trace
  // line above shows the address before this change.
  if (config_.use_https && root_url.compare(0, 5, "http:") == 0)
    root_url.replace(0, 5, "https:");

  DownloadCommand piece;
  for (const ferrow::ServerFileEntry& file : files) {
    if (!config_.file_filter.empty() && config_.file_filter.find(file.name) == std::string::npos)
      continue;
    if (config_.split_parts && !file.parts.empty()) {
      for (const ferrow::ServerFilePart& part : file.parts) {
        int64_t end = 0;
        // PartEntry takes an end offset, not a length: start 200 and length 100 give 200 to 300.
        // The builtin detects a sum beyond int64 without performing a signed overflow, which would
        // be undefined.
        if (__builtin_add_overflow(part.start, part.length, &end)) {
          std::fprintf(stderr, "part out of range, skipped: %s.%s\n", file.name.c_str(),
                       part.id.c_str());
          continue;
        }
        piece.AddEntry(DownloadCommand::PartEntry(file.name, part.id, part.start, end, part.md5));
        ++*count;
      }
    } else {
      piece.AddEntry(DownloadCommand::FileEntry(file.name, file.size, file.md5));
      ++*count;
    }
  }
  // This comes before Close and SetHead, so a list without entries returns a piece with neither
  // head nor end.
  if (piece.entries().empty()) {
    Fail("nothing to download in the file list " + choice.file_list_address);
    return DownloadCommand();
  }
  if (last)
    piece.Close();
  if (first)
    piece.SetHead(MakeHead(root_url, true));
  return piece;
}

// Joins the pieces of several lists into one command: the first list gives the head, with its root
// address, and the last gives the end. PlanList resets the count, so plan.count is that of the
// last list read.
DownloadPlanner::Plan DownloadPlanner::PlanPatches(const std::vector<std::string>& patch_names) {
  Plan plan;
  DownloadCommand command;
  const std::string base_address = Scheme() + servers_.patch_host + "/whelk/";
  const size_t n = patch_names.size();
  for (size_t i = 0; i < n; ++i) {
    std::string data_name = "/kaldorpatch" + patch_names[i] + ".tw2.data";
    if (data_name.size() > kMaxPatchDataName)
      data_name.resize(kMaxPatchDataName);
    bool first = n == 1 || i == 0;
    bool last = n == 1 || i == n - 1;
    command.Append(PlanList(data_name, base_address, first, last, &plan.count));
    // An empty piece comes with a noted failure, so the loop ends at the first patch that gives
    // nothing and asks for no later lists.
    if (!failure_.empty())
      break;
  }
  plan.command = command.ToJson();
  if (plan.command.empty() && plan.count > 0) {
    // The first or the last patch gave no files: the command would have no
    // head or no end, and a job without one of its patches cannot be applied.
    std::fprintf(stderr, "download command incomplete, not issued: a patch list gave no files\n");
    Fail("download command incomplete: a patch list gave no files");
  }
  return plan;
}

// The address is HTTPS whatever use_https says. The version is reported after the command has been
// built, so a run that fails reports nothing.
DownloadPlanner::Plan DownloadPlanner::PlanMiniPackage() {
  Plan plan;
  const std::string url = "https://" + servers_.update_host + "/game_notice/minipkg_version";
  std::string text;
  if (!Fetch("the mini-package version text", url, false, &text))
    return plan;
  ++documents_;
  std::vector<std::string> candidate;
  for (const std::string& line :
       base::SplitString(text, "\r\n", true, base::SplitResult::kDropEmpty)) {
    std::vector<std::string> fields =
        base::SplitString(line, " ", true, base::SplitResult::kDropEmpty);
    // A line needs exactly five fields; the first four are used as version, file name, size and
    // hash. Later matches overwrite earlier ones, so the last suitable line wins.
    if (fields.size() == 5 && fields[1].find("qvmini-2.") != std::string::npos &&
        fields[1].find(".7z") != std::string::npos) {
      candidate = std::move(fields);
    }
  }
  if (candidate.empty()) {
    Fail("no mini package listed in " + url);
    return plan;
  }
  int64_t size = 0;
  if (!ParseDecimalInt64(candidate[2], &size)) {
    std::fprintf(stderr, "minipkg_version: size is not a number: %s\n", candidate[2].c_str());
    Fail("cannot read the mini-package version text " + url +
         ": size is not a number: " + candidate[2]);
    return plan;
  }
  DownloadCommand command;
  // There is no version list to supply a root address here, so the deployment's content root is
  // used, and false keeps "pcdn" out of the command.
  command.SetHead(MakeHead(servers_.content_root, false));
  command.AddEntry(DownloadCommand::FileEntry(candidate[1], size, candidate[3]));
  command.Close();
  plan.count = 1;
  plan.command = command.ToJson();
  ReportVersion(candidate[0]);
  return plan;
}
