#include "crash_binding/crash_reporter_binding.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "base/logging.h"
#include "crash_reporter/my_crash_handler.h"
#include "platform/current_process.h"
#include "platform/deployment.h"
#include "platform/loadable_library.h"

namespace {

namespace fs = std::filesystem;

constexpr char kEngineVersionPrefix[] = "downloader_qv4_";
constexpr int kEngineVersion = 3;
constexpr char kEventAttachmentName[] = "run_game.dat";
constexpr char kEventPrefix[] = "omnivo  qv4Omnivo  ";
constexpr char kReportCategory[] = "OTHER";

std::mutex g_mutex;
MyCrashHandler* g_handler = nullptr;  // set once crash reporting is on

// Runs inside the library's crash signal handler: write(2) only.
void OnCrash() {
  static const char kText[] = "crashCallBack\n";
  platform::WriteToStdoutFromCrashHandler(kText, sizeof(kText) - 1);
}

void OnUploadFinished(const char* report_name, int code) {
  std::printf("user postCallBack  code = %d filename = %s\n", code, report_name ? report_name : "");
  std::fflush(stdout);
}

// The library's log lines, into the launcher's log (qv_download.log) with
// the launcher's own line prefix; never onto the player's terminal.
void LogFromLibrary(int severity, const char* file, int line, const char* text) {
  severity = std::clamp(severity, logging::LOGGING_INFO, logging::LOGGING_ERROR);
  if (logging::ShouldLog(severity))
    logging::LogMessage(file ? file : "crash_reporter", line, severity).stream() << text;
}

// Loads the library and asks it for its handler. The library is entered
// with the launcher directory as the current directory, as it expects;
// the caller's directory comes back afterwards.
MyCrashHandler* LoadHandler(const fs::path& launcher_dir) {
  std::error_code error;
  const fs::path dir = fs::absolute(launcher_dir, error);
  const fs::path library = dir / kCrashReporterLibraryName;
  if (error || !fs::is_regular_file(library, error)) {
    LOG(WARNING) << "crash reporting is off: no " << library;
    return nullptr;
  }

  const fs::path saved = fs::current_path(error);
  const bool have_saved = !error;
  // Without a way back, stay where we are rather than strand the process.
  bool moved = false;
  if (have_saved) {
    fs::current_path(dir, error);
    moved = !error;
  }

  MyCrashHandler* handler = nullptr;
  std::string reason;
  platform::LoadableLibrary* module = platform::LoadableLibrary::Load(library, &reason);
  if (!module) {
    LOG(WARNING) << "crash reporting is off: cannot load " << library << ": " << reason;
  } else if (auto entry = reinterpret_cast<MyCrashHandler* (*)()>(
                 module->GetFunction(kCrashReporterEntryPoint))) {
    handler = entry();
    if (!handler)
      LOG(WARNING) << "crash reporting is off: the crash reporter has no handler";
  } else {
    LOG(WARNING) << "crash reporting is off: " << library << " lacks " << kCrashReporterEntryPoint;
  }
  // The library stays loaded for the rest of the run even when unusable:
  // unloading code that may have started threads is never safe.

  if (moved) {
    fs::current_path(saved, error);
    if (error)
      LOG(ERROR) << "cannot return to the current directory " << saved.string() << ": "
                 << error.message();
  }
  return handler;
}

MyCrashHandler* ReadyHandler() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_handler;
}

}  // namespace

bool StartCrashReporter(const fs::path& launcher_dir) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_handler)
    return true;
  MyCrashHandler* handler = LoadHandler(launcher_dir);
  if (!handler)
    return false;
  handler->SetLogFunction(LogFromLibrary);

  const std::string engine_version = kEngineVersionPrefix + std::to_string(kEngineVersion);
  // The application key is a deployment setting and a secret: never logged.
  const std::string& app_key = platform::GetDeployment().crash_appkey;
  const std::pair<const char*, const char*> parameters[] = {
      {"os_type", "windesktop"},
      {"project", "qv2"},
      {"urs", "unknown"},
      {"server_name", "unknown"},
      {"uid", "unknown"},
      {"username", "unknown"},
      {"error_type", "WINDOWS_NATIVE_ERROR"},
      {"appkey", app_key.c_str()},
      {"engine_version", engine_version.c_str()},
  };
  for (const auto& [key, value] : parameters)
    handler->SetParameter(key, value);
  handler->SetCrashCallback(OnCrash);
  handler->SetUploadFinishedCallback(OnUploadFinished);
  if (!handler->StartCrashHandling())
    LOG(WARNING) << "crash reporter: crash handling could not start";
  handler->SetCustomField("omnivo", "True");
  handler->SetCustomField("qv4Omnivo", "True");
  g_handler = handler;
  return true;
}

bool ReportEventToCrashReporter(const std::string& text) {
  MyCrashHandler* handler = ReadyHandler();
  if (!handler)
    return false;
  const std::string content = kEventPrefix + text;
  int id = handler->AddAttachment(kEventAttachmentName, content.c_str(), nullptr);
  if (id == 0) {
    LOG(WARNING) << "crash reporter refused the event report";
    return false;
  }
  handler->PostReport(id, nullptr, 0, kReportCategory);
  return true;
}

bool ReportFilesToCrashReporter(const std::vector<std::string>& paths) {
  MyCrashHandler* handler = ReadyHandler();
  if (!handler || paths.empty())
    return false;
  std::vector<int> ids;
  for (const std::string& path : paths) {
    size_t slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    int id = handler->AddAttachment(name.c_str(), nullptr, path.c_str());
    if (id != 0)
      ids.push_back(id);
  }
  if (ids.empty())
    return false;
  handler->PostReport(ids[0], ids.size() > 1 ? &ids[1] : nullptr, static_cast<int>(ids.size() - 1),
                      kReportCategory);
  return true;
}

void StopCrashReporter(base::TimeDelta grace) {
  MyCrashHandler* handler = ReadyHandler();
  if (!handler)
    return;
  if (!handler->WaitForUploads(static_cast<int>(grace.count())))
    LOG(WARNING) << "crash reporter: uploads still running at exit, left queued for the next start";
  handler->StopUploads();
}

MyCrashHandler* GetCrashHandlerForTesting() {
  return ReadyHandler();
}
