/*
 * Handles a failed download: flips the download method, runs the network tool, hands the log files
 * to the crash reporter, then asks the player and acts on the answer. The tool runs before the
 * logs are gathered, so what it writes can still be included. Two process-wide counters limit the
 * tool and the upload separately, and a flag keeps a second dialog from starting the chain while a
 * box is open. Failures on the way are logged or skipped and do not stop the later steps.
 */
#include "system/misc_utils.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>

#include "base/logging.h"
#include "base/time.h"
#include "crash_binding/crash_reporter_binding.h"
#include "install/install_state.h"
#include "net/curl_util.h"
#include "platform/deployment.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/program_names.h"
#include "system/message_box.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxRunsPerProcess = 10;
constexpr base::TimeDelta kNetworkCheckWait{3000};
constexpr const char* kLauncherLogFiles[] = {"qv_ferrow.log", "qv_download.log",
                                             "network_check.log"};
constexpr char kPlexorLogDir[] = "Plexor_log";
constexpr char kDownloadMarker[] = "qvgame-download";
constexpr char kDefaultUrlOpener[] = "/usr/bin/xdg-open";

constexpr char16_t kDialogCaption[] = u"下载失败";
constexpr char16_t kDefaultFailureText[] =
    u"下载遇到了问题，请尝试重试。若问题持续存在，可查看帮助页面获取解决方案。";

std::atomic<int> g_network_check_runs{0};
std::atomic<int> g_log_report_runs{0};
// A plain bool, so the dialog must stay on one thread; it guards against re-entry from code that
// runs while the modal box is open, not against other threads.
bool g_dialog_open = false;

std::mutex g_opener_mutex;
fs::path g_url_opener_for_testing;

bool IsPlainFile(const fs::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a link to a regular file is refused. A missing path
  // gives another type rather than an exception.
  return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

bool IsPlainDirectory(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

// Regular files directly in `dir`, by name.
std::vector<fs::path> PlainFilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  // A folder that cannot be opened gives an empty list; an error midway ends the loop with the
  // files found so far.
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    std::error_code status_error;
    if (it->symlink_status(status_error).type() == fs::file_type::regular)
      files.push_back(it->path());
  }
  // Directory order is unspecified; sorting makes the report's order repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

// Replaces `copy` with a copy of the regular files directly in `source`.
void RefreshLogCopy(const fs::path& source, const fs::path& copy) {
  std::error_code error;
  // The old copy goes first, so files from an earlier run do not mix with current ones. When it
  // cannot be removed, whatever is left stays and the caller still collects it.
  fs::remove_all(copy, error);
  if (error) {
    LOG(WARNING) << "cannot remove " << copy << ": " << error.message();
    return;
  }
  if (!fs::create_directory(copy, error)) {
    LOG(WARNING) << "cannot create " << copy << ": " << error.message();
    return;
  }
  for (const fs::path& file : PlainFilesIn(source)) {
    // Each call sets `error` anew, so a file that fails is logged and the rest are still copied.
    fs::copy_file(file, copy / file.filename(), fs::copy_options::overwrite_existing, error);
    if (error)
      LOG(WARNING) << "cannot copy " << file << ": " << error.message();
  }
}

fs::path FindUrlOpener() {
  {
    std::lock_guard<std::mutex> lock(g_opener_mutex);
    if (!g_url_opener_for_testing.empty())
      return g_url_opener_for_testing;
  }
  fs::path found = platform::FindProgramOnPath("xdg-open");
  return found.empty() ? fs::path(kDefaultUrlOpener) : found;
}

}  // namespace

void RunQvNetworkCheckSync() {
  if (g_network_check_runs.load() >= kMaxRunsPerProcess) {
    LOG(WARNING) << "RunQvNetworkCheckSync has reached max exec count (" << kMaxRunsPerProcess
                 << "), skipping.";
    return;
  }
  // Counted before the tool is looked for, so ten calls use up the limit even when the tool is
  // absent.
  ++g_network_check_runs;

  const fs::path tool =
      GetLauncherDir() / platform::ProgramFileName(platform::kNetworkCheckProgram);
  std::error_code error;
  if (!fs::exists(tool, error))
    return;
  // The tool writes its own log; its console report has no reader here.
  platform::LaunchOptions options;
  options.stdout_file = "/dev/null";
  options.stderr_file = "/dev/null";
  platform::Process process = platform::LaunchProcess({tool.string(), "--no-popup"}, options);
  if (!process.IsValid()) {
    LOG(WARNING) << "Failed to launch qvnetworkcheck.exe for log collection, error="
                 << process.launch_error();
    return;
  }
  int exit_code = 0;
  if (!process.WaitForExitWithTimeout(kNetworkCheckWait, &exit_code)) {
    // Waits for the killed tool to end, so it is no longer writing when the logs are gathered
    // next.
    process.Terminate(1, /*wait=*/true);
    LOG(WARNING) << "qvnetworkcheck.exe timed out (3s), force terminated.";
  }
}

std::vector<fs::path> CollectDownloadLogFiles(const fs::path& launcher_dir,
                                              const fs::path& local_app_data) {
  std::vector<fs::path> files;
  for (const char* name : kLauncherLogFiles) {
    fs::path path = launcher_dir / name;
    if (IsPlainFile(path))
      files.push_back(path);
  }

  const fs::path copy = launcher_dir / kPlexorLogDir;
  if (!local_app_data.empty()) {
    const fs::path source = local_app_data / "QVFerrow" / "Ferrow" / kPlexorLogDir;
    if (IsPlainDirectory(source))
      RefreshLogCopy(source, copy);
  }
  // Checked whether or not a refresh took place: the folder may be fresh, left from an earlier
  // run, or missing.
  if (IsPlainDirectory(copy)) {
    for (fs::path& file : PlainFilesIn(copy))
      files.push_back(std::move(file));
  }
  return files;
}

void ReportDownloadLogs() {
  if (g_log_report_runs.load() >= kMaxRunsPerProcess) {
    LOG(WARNING) << "ReportDownloadLogs has reached max exec count (" << kMaxRunsPerProcess
                 << "), skipping.";
    return;
  }
  ++g_log_report_runs;

  std::vector<std::string> paths;
  for (const fs::path& file :
       CollectDownloadLogFiles(GetLauncherDir(), platform::GetLocalAppDataDir()))
    paths.push_back(file.string());
  if (!paths.empty())
    ReportFilesToCrashReporter(paths);
  // Sent even when no log file was found.
  ReportEventToCrashReporter(kDownloadMarker);
}

void CollectDownloadDiagnostics() {
  RunQvNetworkCheckSync();
  ReportDownloadLogs();
}

void SwitchDownloadMethodAndReport() {
  if (HasCdnFlag())
    ClearCdnFlag();
  else
    SetCdnFlag();
  CollectDownloadDiagnostics();
}

int ShowDownloadFailedDialog(void* owner, const std::u16string& text) {
  // Must come before the switch: a nested call that got past it would flip the method straight
  // back and use up a run of both counters.
  if (g_dialog_open)
    return 0;
  SwitchDownloadMethodAndReport();

  MessageBoxRequest request;
  request.owner = owner;
  request.caption = kDialogCaption;
  request.text = text.empty() ? std::u16string(kDefaultFailureText) : text;
  request.text += u"\n\n设备信息：";
  // Computed before the box appears, so the first dialog of a run may be delayed by the public
  // address lookup.
  request.text += GetDeviceInfo();
  request.text += u"\n\n点击\"是\"重试下载，点击\"否\"查看帮助，点击\"取消\"关闭此窗口。";
  request.buttons = MessageBoxButtons::kYesNoCancel;
  request.icon = MessageBoxIcon::kWarning;

  g_dialog_open = true;
  MessageBoxResult answer = ShowMessageBox(request);
  g_dialog_open = false;

  if (answer == MessageBoxResult::kNo) {
    OpenHelpPage();
    return 2;
  }
  // Cancel and closing the box both give 0. For 1 the retry itself is left to the caller, with the
  // method already switched above.
  return answer == MessageBoxResult::kYes ? 1 : 0;
}

void OpenUrlInBrowser(const std::string& url) {
  // xdg-open also accepts local files and other schemes, so the address is checked before it is
  // handed over.
  if (!net::IsHttpOrHttpsUrl(url)) {
    LOG(WARNING) << "not a web address, not opened: " << url;
    return;
  }
  platform::LaunchOptions options;
  // Not waited for: only a failure to start the opener is noticed here, not one it meets later.
  options.detached = true;
  platform::Process opener = platform::LaunchProcess({FindUrlOpener().string(), url}, options);
  if (!opener.IsValid())
    LOG(WARNING) << "cannot open " << url << ", error=" << opener.launch_error();
}

void OpenHelpPage() {
  OpenUrlInBrowser(platform::GetDeployment().help_page);
}

void ResetMiscUtilsForTesting() {
  g_network_check_runs = 0;
  g_log_report_runs = 0;
  g_dialog_open = false;
  // Also drops the cached text, so a test that injects adapters must do so after this call. The
  // URL opener is not reset here.
  SetNetworkAdaptersForTesting(std::nullopt);
}

void SetUrlOpenerForTesting(const fs::path& program) {
  std::lock_guard<std::mutex> lock(g_opener_mutex);
  g_url_opener_for_testing = program;
}
