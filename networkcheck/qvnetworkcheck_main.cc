// qvnetworkcheck: the network diagnostics tool the launcher runs in the
// background and players or support agents run by hand.
#include <cstdio>
#include <string>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "base/program_usage.h"
#include "networkcheck/network_check_run.h"
#include "utils/message_box.h"

int main(int argc, char** argv) {
  const networkcheck::NetworkCheckOptions options =
      networkcheck::ParseNetworkCheckArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (options.help || options.version) {
    return base::AnswerUsageRequest(
        options.help ? base::UsageRequest::kHelp : base::UsageRequest::kVersion, "qvnetworkcheck",
        networkcheck::NetworkCheckUsage());
  }
  // This tool links no window toolkit: its boxes are the caption and text on
  // standard error, once (the headless form would also log them, and the
  // process log is standard error here too).
  SetMessageBoxImplementation([](const MessageBoxRequest& request) {
    const std::string line = HeadlessMessageBoxLine(base::UTF16ToUTF8(request.caption),
                                                    base::UTF16ToUTF8(request.text),
                                                    request.buttons) +
                             "\n";
    std::fputs(line.c_str(), stderr);
    return MessageBoxResult::kClosed;
  });
  return networkcheck::RunNetworkCheck(options);
}
