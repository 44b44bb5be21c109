// The enhanced prober: fetches a URL with libcurl under the project's
// transport rules (TLS verified against the system store plus ca_file) and,
// with hijack detection, fingerprints the body and runs the content test.
//
// Runs on the tool's only thread; blocks for at most about the time-out.
#ifndef NETWORKCHECK_ENHANCED_PROBER_H_
#define NETWORKCHECK_ENHANCED_PROBER_H_

#include <string>
#include <string_view>
#include <vector>

#include "networkcheck/dns_comparison.h"
#include "networkcheck/network_check_types.h"

namespace networkcheck {

struct EnhancedProbeOptions {
  int timeout_seconds = 1;
  bool hijack_detection = true;
  // Resolvers asked beside the system one (hijack detection only).
  std::vector<DnsServer> dns_servers;
  // The maker's web domain name, for the content rules.
  std::string maker_domain;
};

UrlCheckResult ProbeUrlEnhanced(const std::string& url, const EnhancedProbeOptions& options);

// The report's text for a libcurl result code ("SSL证书验证失败" for 60,
// "错误码: N" for codes without a text of their own).
std::string CurlErrorText(int code);

// Lower-case hex MD5 of `body`; empty for an empty body or on failure.
std::string ContentFingerprint(std::string_view body);

}  // namespace networkcheck

#endif  // NETWORKCHECK_ENHANCED_PROBER_H_
