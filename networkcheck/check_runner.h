// The two check runs: local facts afresh, then every probe URL in list
// order. The enhanced run probes with libcurl and hijack detection and
// gives each failed URL a second chance over the system's HTTP stack; the
// comparison run probes with the system's HTTP stack alone.
//
// Runs on the tool's only thread; the probes run one after another.
#ifndef NETWORKCHECK_CHECK_RUNNER_H_
#define NETWORKCHECK_CHECK_RUNNER_H_

#include <optional>

#include "networkcheck/network_check_types.h"

namespace networkcheck {

// Nothing when the deployment yields no URL list to probe.
std::optional<NetworkCheckResult> RunEnhancedCheck(int timeout_seconds,
                                                   bool full_mode,
                                                   FactSources* sources);
std::optional<NetworkCheckResult> RunWinInetCheck(int timeout_seconds, bool full_mode);

// Folds the second prober's result for a failed URL into the enhanced one:
// a success replaces it whole, a failure with a message is appended to its
// error message.
void MergeSecondChance(const UrlCheckResult& second, UrlCheckResult* first);

}  // namespace networkcheck

#endif  // NETWORKCHECK_CHECK_RUNNER_H_
