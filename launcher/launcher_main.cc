// The launcher's entry: brings the process up in a fixed order, refuses a
// second copy started from the same path, runs the user interface until the
// player quits, and takes everything down again in reverse order.

#include <signal.h>

#include <memory>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "launcher/launcher_process.h"
#include "launcher/process_utils.h"
#include "launcher/ui/soui_init.h"
#include "platform/deployment.h"
#include "platform/paths.h"
#include "platform/program_names.h"
#include "qv_post_log/qv_post_log.h"
#include "utils/crash_reporter_binding.h"
#include "utils/firewall_utils.h"
#include "utils/message_box.h"

namespace {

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
  ShowMessageBox({nullptr, u"提示", u"进程已启动, 无需重复启动.", MessageBoxButtons::kOk,
                  MessageBoxIcon::kNone});
}

// Only this install's workers: another game install on the machine keeps
// its download.
void KillLeftoverWorkers(const std::filesystem::path& launcher_dir) {
  KillWorkersStartedFrom(launcher_dir);
  KillProcessesByName("QVUnZip.exe");
}

}  // namespace

int main(int argc, char** argv) {
  // Writes to a child's closed channel must fail with EPIPE, not end us.
  signal(SIGPIPE, SIG_IGN);
  base::CommandLine::Init(argc, argv);
  auto exit_manager = std::make_unique<base::AtExitManager>();
  // An unreadable deployment file is a start-up error, not a surprise later.
  platform::GetDeployment();

  const std::filesystem::path launcher_dir = platform::GetExecutableDir();
  RegisterFirewallRules(launcher_dir);

  if (IsAnotherInstanceRunning()) {
    ShowAlreadyRunningBox();
    exit_manager.reset();
    return 0;
  }

  StartCrashReporter(launcher_dir);

  auto ui_loop = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
  auto launcher_process = std::make_unique<LauncherProcess>();

  KillLeftoverWorkers(launcher_dir);
  StartNetworkToolInBackground(launcher_dir);
  PostLauncherEvent("new_launcher", "start", "");

  StartLauncherUi();
  ui_loop->Run();
  const int exit_code = LauncherUiExitCode();

  PostLauncherEvent("new_launcher", "quit", "");
  KillLeftoverWorkers(launcher_dir);

  launcher_process.reset();
  ui_loop.reset();
  exit_manager.reset();
  return exit_code;
}
