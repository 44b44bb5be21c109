// The records one diagnostics run fills: local network facts, one result per
// probed URL, and the run that holds them. Plain values; texts are UTF-8.
// Every field starts at false, 0 or empty: a fact that cannot be read keeps
// its start value, so a report never claims more than was seen.
#ifndef NETWORKCHECK_NETWORK_CHECK_TYPES_H_
#define NETWORKCHECK_NETWORK_CHECK_TYPES_H_

#include <cstdint>
#include <string>
#include <vector>

namespace networkcheck {

struct AdapterInfo {
  std::string mac;   // "AA:BB:CC:DD:EE:FF" for a 6-byte address, else empty
  std::string ip;    // the first IPv4 address, dotted
  std::string name;  // interface name plus the device's product name when known
};

struct ProxyInfo {
  bool has_proxy = false;
  bool is_system_proxy = false;  // from the desktop's proxy settings
  bool is_env_proxy = false;     // from a proxy environment variable
  std::string server;            // the first server text found
};

struct FirewallRuleInfo {
  std::string name;
  std::string direction;  // "出站" outbound, "入站" otherwise
  std::string action;     // "允许" allow, "阻止" otherwise
  std::string local_ports = "*";
  std::string remote_ports = "*";
  std::string application;
  bool enabled = false;
};

struct FirewallInfo {
  // False when the host firewall could not be read: the values below are
  // then start values, and the report says "未知" where it can.
  bool readable = false;
  bool domain_enabled = false;
  bool private_enabled = false;
  bool public_enabled = false;
  int32_t current_profiles = 0;         // bit mask: 1 domain, 2 private, 4 public
  int32_t domain_default_outbound = 0;  // 0 block, 1 allow
  int32_t private_default_outbound = 0;
  int32_t public_default_outbound = 0;
  bool domain_block_all_inbound = false;
  bool private_block_all_inbound = false;
  bool public_block_all_inbound = false;
  std::vector<FirewallRuleInfo> relevant_rules;  // full mode only
  std::vector<FirewallRuleInfo> qvgame_rules;
  int32_t total_count = 0;
  int32_t enabled_count = 0;
  int32_t blocked_count = 0;
  bool has_blocking_rules = false;
};

struct UrlCheckResult {
  std::string url;
  std::string resolved_ip;  // empty when the system resolver had no answer
  bool success = false;
  int32_t http_status = 0;
  std::string error_message;
  int64_t response_time_ms = 0;
  int32_t data_size = 0;
  bool transparent_hijack = false;
  std::string transparent_hijack_reason;
  std::string content_md5;  // lower-case hex, empty when not computed
  // Distinct IPv4 answers of the resolvers asked, and beside each the
  // resolvers that gave it ("System", "192.0.2.53").
  std::vector<std::string> alternate_dns_results;
  std::vector<std::string> alternate_dns_sources;
};

struct NetworkCheckResult {
  ProxyInfo proxy;
  FirewallInfo firewall;
  std::vector<UrlCheckResult> url_results;
  bool has_network_issue = false;
};

// Where the local facts came from, for the printed report: support staff
// must be able to tell "no proxy" from "could not look".
struct FactSources {
  std::vector<std::string> proxy;
  std::string firewall;
};

}  // namespace networkcheck

#endif  // NETWORKCHECK_NETWORK_CHECK_TYPES_H_
