#include "utils/launcher_switches.h"

#include "base/command_line.h"
#include "utils/install_state.h"

bool HasLauncherSwitch(const char* name) {
  return base::CommandLine::InitializedForCurrentProcess() &&
         base::CommandLine::ForCurrentProcess()->HasSwitch(name);
}

bool IsRepairMode() {
  return HasLauncherSwitch(switches::kIsRepairFullbag) && !GetFullPackageFinishedFlag();
}

bool IsQuiet() {
  return HasLauncherSwitch(switches::kQuiet);
}
