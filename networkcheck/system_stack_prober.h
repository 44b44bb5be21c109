// The second prober: fetches a URL through the HTTP stack the player's
// other programs use (Qt Network with the system proxy configuration), so
// a failure of our libcurl path can be told from a failure of the network.
// It trusts the same authorities as the enhanced prober (system store plus
// the deployment's ca_file), reads at most 64 KiB and keeps no body.
//
// Runs on the tool's only thread: each probe runs a local event loop until
// its reply ends. A QCoreApplication is created on first use when the
// process has none.
#ifndef NETWORKCHECK_SYSTEM_STACK_PROBER_H_
#define NETWORKCHECK_SYSTEM_STACK_PROBER_H_

#include <string>

#include "networkcheck/network_check_types.h"

namespace networkcheck {

UrlCheckResult ProbeUrlWinInet(const std::string& url, int timeout_seconds);

}  // namespace networkcheck

#endif  // NETWORKCHECK_SYSTEM_STACK_PROBER_H_
