// QVFerrow: the download worker. Started by the launcher with --channel; it
// connects back, turns start requests into download tasks, reports their
// progress, and ends when the launcher goes away or asks it to. Switches it
// does not know are ignored: the launcher copies its own logging switches
// onto the worker's command line.

#include <cstdio>
#include <memory>

#include "base/at_exit.h"
#include "base/command_line.h"
#include "base/message_loop.h"
#include "base/program_usage.h"
#include "ferrow/src/child_process.h"
#include "ferrow/src/ferrow_process_thread_impl.h"
#include "ferrow/src/worker_log.h"
#include "platform/current_process.h"

namespace {

// The debugging stop of --wait-debug: the text the original showed in a
// message box goes to standard error, and the process stops itself until a
// person (or a debugger) sends SIGCONT.
void WaitForDebugger() {
  std::fprintf(stderr, "Corvata qv cindral: cindral starting with pid: %d\n",
               platform::CurrentProcessId());
  std::fprintf(stderr, "(stopped; continue with: kill -CONT %d)\n", platform::CurrentProcessId());
  std::fflush(stderr);
  platform::StopUntilContinued();
}

constexpr char kUsage[] =
    "usage: QVFerrow --channel=ID [--ipc-connection-timeout=SECONDS] [--wait-debug]\n"
    "                [--v=N] [--vmodule=PATTERN=N,...]\n"
    "       QVFerrow --help | --version\n"
    "\n"
    "The launcher's download worker. The launcher starts it; a person does not.\n"
    "  --channel=ID                  the launcher's channel to connect to\n"
    "  --ipc-connection-timeout=S    end when not connected after S seconds (default 15)\n"
    "  --wait-debug                  stop at start until continued (kill -CONT PID)\n"
    "  --v, --vmodule                log verbosity\n"
    "Exit code 0 in every orderly end.\n";

}  // namespace

int main(int argc, char** argv) {
  platform::IgnoreBrokenPipes();
  base::CommandLine::Init(argc, argv);
  if (base::UsageRequest request = base::UsageRequestOf(*base::CommandLine::ForCurrentProcess());
      request != base::UsageRequest::kNone) {
    return base::AnswerUsageRequest(request, "QVFerrow", kUsage);
  }
  auto exit_manager = std::make_unique<base::AtExitManager>();
  auto main_loop = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kDefault);
  ferrow::EnsureWorkerLog();

  if (base::CommandLine::ForCurrentProcess()->HasSwitch("wait-debug"))
    WaitForDebugger();

  auto child_process = std::make_unique<ChildProcess>();
  child_process->set_main_thread(
      std::make_unique<FerrowProcessThreadImpl>(child_process->io_task_runner()));

  main_loop->Run();

  child_process.reset();
  main_loop.reset();
  exit_manager.reset();
  return 0;
}
