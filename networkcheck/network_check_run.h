// One run of the diagnostics tool, in its fixed order: adapters, the
// enhanced check with its report and upload, the comparison run when a URL
// failed, then the log and, in pop-up mode, the closing message box.
//
// Runs on the tool's only thread.
#ifndef NETWORKCHECK_NETWORK_CHECK_RUN_H_
#define NETWORKCHECK_NETWORK_CHECK_RUN_H_

#include <string>
#include <vector>

namespace networkcheck {

struct NetworkCheckOptions {
  bool popup = true;  // end with a message box
  bool full = false;  // also list outbound firewall rules on the web ports
  bool help = false;
  bool version = false;
};

// Each argument is compared exactly: "--no-popup" and "-np" turn pop-up
// mode off, "--popup" on (the last one wins), "--full" lists more rules;
// "--help" and "--version" ask for usage or version. Others are ignored: the
// launchers of every release start the tool, and an old or new switch must
// not keep it from running.
NetworkCheckOptions ParseNetworkCheckArguments(const std::vector<std::string>& args);

// The usage text.
std::string NetworkCheckUsage();

// Runs the checks; returns the exit code (0 after a completed run, 1 when the
// first check run could not be made).
int RunNetworkCheck(const NetworkCheckOptions& options);

}  // namespace networkcheck

#endif  // NETWORKCHECK_NETWORK_CHECK_RUN_H_
