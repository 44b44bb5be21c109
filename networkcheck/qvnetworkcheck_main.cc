// qvnetworkcheck: the network diagnostics tool the launcher runs in the
// background and players or support agents run by hand.
#include <cstdio>
#include <string>
#include <vector>

#include "base/program_usage.h"
#include "base/strings/utf_string_conversions.h"
#include "networkcheck/desktop_message_box.h"
#include "networkcheck/network_check_run.h"
#include "system/message_box.h"

int main(int argc, char** argv) {
  const networkcheck::NetworkCheckOptions options =
      networkcheck::ParseNetworkCheckArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (options.help || options.version) {
    return base::AnswerUsageRequest(
        options.help ? base::UsageRequest::kHelp : base::UsageRequest::kVersion, "qvnetworkcheck",
        networkcheck::NetworkCheckUsage());
  }
  // This tool links no window toolkit: the desktop's dialog program shows
  // its boxes, or without one they are a line on standard error, once (the
  // headless form would also log them, and the process log is standard
  // error here too).
  SetMessageBoxImplementation(&networkcheck::ShowDesktopMessageBox);
  return networkcheck::RunNetworkCheck(options);
}
