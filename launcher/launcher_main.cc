// The launcher's entry: brings the process up in a fixed order, refuses a
// second copy started from the same path, runs the user interface until the
// player quits, and takes everything down again in reverse order. Switches
// it does not know are ignored, as players' shortcuts may carry old ones;
// --help and --version are answered before anything starts.
//
// Start order:
//  1. command line; --help and --version answered;
//  2. the toolkit's and web engine's environment variables: every setenv
//     of the run happens here, before any thread exists, since libcurl
//     reads the environment on other threads from step 7 on;
//  3. at-exit list; deployment values; firewall rules;
//  4. single-instance check (a second copy shows its box and returns 0);
//  5. the log file (qv_download.log beside the program);
//  6. crash reporter (its upload thread; its log lines go to our log);
//  7. UI message loop, LauncherProcess ("IOThread",
//     "ProcessLauncherThread"), leftover workers removed, network tool,
//     the "start" event (the telemetry sender thread);
//  8. the user interface (may start the game at once), then the UI loop.
//
// Exit order. Every way the launcher ends comes back through the end of
// main: the player closes the window or quits from the tray, a quiet run
// gives up, there is no display for the window, or the game was started
// and has ended (the main window then destroys itself and the UI loop
// ends, exit code 0). Nothing in the launcher calls exit() or _exit().
//  1. the UI loop has ended; the "quit" event (not after a game start,
//     whose "start_old_launch" event closes the run);
//  2. leftover workers removed;
//  3. background work stopped, each in a bounded time: the telemetry
//     sender thread (the queue gets kExitGrace, then the transfer in
//     flight is aborted and the thread joined), then the crash reporter's
//     upload thread (the same; an aborted report stays queued);
//  4. LauncherProcess: "IOThread", then "ProcessLauncherThread", joined;
//  5. the UI message loop;
//  6. the at-exit list: the toolkit application with the windows still
//     left, and with them a picture fetch in progress (cancelled, its
//     thread joined);
//  7. return: only now the C runtime's exit handlers run, libcurl's and
//     OpenSSL's global clean-up among them, with no thread of ours left in
//     a transfer.

#include <memory>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/program_usage.h"
#include "crash_binding/crash_reporter_binding.h"
#include "install/install_state.h"
#include "launcher/launcher_process.h"
#include "launcher/process_utils.h"
#include "launcher/ui/soui_init.h"
#include "platform/current_process.h"
#include "platform/deployment.h"
#include "platform/paths.h"
#include "platform/program_names.h"
#include "qv_post_log/qv_post_log.h"
#include "qv_post_log/telemetry_sender.h"
#include "system/firewall_utils.h"
#include "system/message_box.h"
#include "uikit/toolkit_environment.h"

namespace {

// How long the run's last telemetry events and crash uploads may take on
// the way out before they are aborted.
constexpr base::TimeDelta kExitGrace{2000};

void RegisterFirewallRules(const std::filesystem::path& launcher_dir) {
  struct Rule {
    const char* program;
    const char* name;
  } rules[] = {
      {platform::kLauncherProgram, "QVGame - launcher"},
      {platform::kWorkerProgram, "QVGame - QVFerrow"},
      {platform::kNetworkCheckProgram, "QVGame - qvnetworkcheck"},
  };
  for (const Rule& rule : rules)
    AddFirewallRules((launcher_dir / platform::ProgramFileName(rule.program)).string(), rule.name);
}

// No window exists yet: the box has no owner. Without a display it is the
// headless box (standard error and the log).
void ShowAlreadyRunningBox() {
  ShowMessageBoxBeforeUi({nullptr, u"提示", u"进程已启动, 无需重复启动.", MessageBoxButtons::kOk,
                          MessageBoxIcon::kNone});
}

// The run's log, emptied once, in the launcher directory whichever directory
// the player started from. Only the one running copy may empty it.
void StartLauncherLog(const std::filesystem::path& launcher_dir) {
  logging::LoggingSettings settings;
  settings.logging_dest = logging::LOG_TO_FILE;
  settings.log_file = (launcher_dir / qv_post_log::kLauncherLogFile).string();
  settings.delete_old = logging::DELETE_OLD_LOG_FILE;
  if (!logging::InitLogging(settings))
    LOG(WARNING) << "cannot write " << settings.log_file << "; the log goes to standard error";
}

constexpr char kUsage[] =
    "usage: launcher [--quiet] [--install_path=DIR] [--open_patch_module] [--is_repair_fullbag]\n"
    "                [--auto_start_download] [--not_delete_tempdir]\n"
    "       launcher --help | --version\n"
    "\n"
    "Installs, repairs, updates and starts Ardune3.\n"
    "  --quiet                no window: download by itself, progress on standard error\n"
    "  --install_path=DIR     the game directory (default: qv_tech beside the launcher)\n"
    "  --open_patch_module    look for updates of an installed game\n"
    "  --is_repair_fullbag    check every file of the game and repair it\n"
    "  --auto_start_download  start the download as soon as the window is up\n"
    "  --not_delete_tempdir   keep the temporary download folder\n"
    "Switches may also be written -name or /name; names ignore letter case.\n"
    "Exit code 0 when the game was started or the player closed the launcher,\n"
    "1 when a quiet run failed or no display is available for the window.\n";

// Only this install's workers and unpackers: another game install on the
// machine, or another user, keeps its own.
void KillLeftoverWorkers(const std::filesystem::path& launcher_dir) {
  KillWorkersStartedFrom(launcher_dir);
  KillProgramsStartedFrom("QVUnZip.exe", {launcher_dir, GetGameDir()});
}

}  // namespace

int main(int argc, char** argv) {
  // Writes to a child's closed channel must fail with EPIPE, not end us.
  platform::IgnoreBrokenPipes();
  base::CommandLine::Init(argc, argv);
  if (base::UsageRequest request = base::UsageRequestOf(*base::CommandLine::ForCurrentProcess());
      request != base::UsageRequest::kNone) {
    return base::AnswerUsageRequest(request, "launcher", kUsage);
  }
  uikit::PrepareToolkitEnvironment();
  auto exit_manager = std::make_unique<base::AtExitManager>();
  // An unreadable deployment file is a start-up error, not a surprise later.
  platform::GetDeployment();

  const std::filesystem::path launcher_dir = platform::GetExecutableDir();
  RegisterFirewallRules(launcher_dir);

  if (IsAnotherInstanceRunning()) {
    // The running copy's window comes forward; the box says why.
    AskRunningInstanceToShow();
    ShowAlreadyRunningBox();
    exit_manager.reset();
    return 0;
  }

  StartLauncherLog(launcher_dir);
  StartCrashReporter(launcher_dir);

  auto ui_loop = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
  auto launcher_process = std::make_unique<LauncherProcess>();

  KillLeftoverWorkers(launcher_dir);
  StartNetworkToolInBackground(launcher_dir);
  PostLauncherEvent("new_launcher", "start", "");

  StartLauncherUi();
  ui_loop->Run();
  const int exit_code = LauncherUiExitCode();

  if (!LauncherUiStartedGame())
    PostLauncherEvent("new_launcher", "quit", "");
  KillLeftoverWorkers(launcher_dir);

  qv_post_log::StopDefaultTelemetry(kExitGrace);
  StopCrashReporter(kExitGrace);
  launcher_process.reset();
  ui_loop.reset();
  exit_manager.reset();
  return exit_code;
}
