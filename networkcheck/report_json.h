// The JSON report of one check run, as support's report collection reads it
// (keys in a fixed order, formatted output).
#ifndef NETWORKCHECK_REPORT_JSON_H_
#define NETWORKCHECK_REPORT_JSON_H_

#include <cstdint>
#include <string>
#include <vector>

#include "networkcheck/network_check_types.h"

namespace networkcheck {

// The report of `result` with this machine's adapters (read afresh) and the
// current time.
std::string BuildReportJson(const NetworkCheckResult& result);

// The same with the adapters and the time given. `with_dns_sources` adds
// "alternate_dns_sources" beside each "alternate_dns_results" (only when
// extra resolvers were asked, so the plain report keeps its form).
std::string BuildReportJson(const NetworkCheckResult& result,
                            const std::vector<AdapterInfo>& adapters,
                            int64_t timestamp,
                            bool with_dns_sources);

}  // namespace networkcheck

#endif  // NETWORKCHECK_REPORT_JSON_H_
