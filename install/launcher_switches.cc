/*
 * Looks switches up in the process command line, answering false until that is initialized.
 */
#include "install/launcher_switches.h"

#include "base/command_line.h"

bool HasLauncherSwitch(const char* name) {
  return base::CommandLine::InitializedForCurrentProcess() &&
         base::CommandLine::ForCurrentProcess()->HasSwitch(name);
}

bool IsQuiet() {
  return HasLauncherSwitch(switches::kQuiet);
}
