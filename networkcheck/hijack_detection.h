// Hijack facts of a probed URL: the content test that tells a real patch
// list or patch file from an error page or injected script served in its
// place, and the judgements the report prints and uploads. The judgements
// are pure functions of a UrlCheckResult, so they apply the same way to
// results of either prober.
#ifndef NETWORKCHECK_HIJACK_DETECTION_H_
#define NETWORKCHECK_HIJACK_DETECTION_H_

#include <string>
#include <string_view>

#include "networkcheck/network_check_types.h"

namespace networkcheck {

// True when `body` looks like what `url` should serve: size limits and
// keywords of the first content rule whose pattern occurs in the lower-cased
// URL (patch list, patch file, pages of `maker_domain`), else the generic
// keywords and at least 10 bytes. An empty body fails. Keyword searches are
// exact, case-sensitive byte searches.
bool ValidateContent(std::string_view body, std::string_view url, std::string_view maker_domain);

// After a successful fetch with a non-empty body: marks `result` as a
// transparent hijack when the content test fails or the status is not
// exactly 200, with the reasons joined by "; ".
void ApplyTransparentHijackTest(std::string_view body,
                                std::string_view maker_domain,
                                UrlCheckResult* result);

bool IsHttps(const UrlCheckResult& result);
bool IsSslHijack(const UrlCheckResult& result);
bool IsRedirectHijack(const UrlCheckResult& result);
bool IsDnsInconsistent(const UrlCheckResult& result);
// The report's overall risk: any of the four hijack judgements.
bool IsOverallRiskForReport(const UrlCheckResult& result);
// The printed block's overall risk: also a 403 or 404 that arrived intact.
bool IsOverallRiskForText(const UrlCheckResult& result);

// The DNS analysis sentence of the report.
std::string DnsAnalysisDetails(const UrlCheckResult& result);

}  // namespace networkcheck

#endif  // NETWORKCHECK_HIJACK_DETECTION_H_
