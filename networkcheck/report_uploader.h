// Posts a check run's JSON report to the deployment's report-collection
// endpoint (netcheck_report_url, the full URL), so support sees the
// player's situation without a screenshot.
//
// Runs on the tool's only thread; blocks for at most the time-out.
#ifndef NETWORKCHECK_REPORT_UPLOADER_H_
#define NETWORKCHECK_REPORT_UPLOADER_H_

#include <string>

#include "networkcheck/network_check_types.h"

namespace networkcheck {

// True when the endpoint answered 200-299. The peer is always verified: a
// certificate failure is a failed upload, never a reason to send the report
// to an unverified peer.
bool UploadReport(const NetworkCheckResult& result, int timeout_seconds);

// The same for a report text already built, to `url`.
bool PostReport(const std::string& url, const std::string& report, int timeout_seconds);

}  // namespace networkcheck

#endif  // NETWORKCHECK_REPORT_UPLOADER_H_
