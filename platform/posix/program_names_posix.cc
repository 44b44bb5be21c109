/*
 * Drops the last four characters from the three program names listed; other names pass unchanged.
 */
#include "platform/program_names.h"

namespace platform {

std::string ProgramFileName(std::string_view windows_name) {
  for (std::string_view own : {kLauncherProgram, kWorkerProgram, kNetworkCheckProgram}) {
    if (windows_name == own)
      return std::string(own.substr(0, own.size() - 4));
  }
  return std::string(windows_name);
}

}  // namespace platform
