/*
 * Turns a finished diagnostics run into the JSON report text. Small helpers each build one
 * detached cJSON subtree, and BuildReportJson hangs these under a single root, prints it and frees
 * the whole tree. Hijack verdicts that the records do not store are worked out here through the
 * hijack_detection functions, once per URL entry and again for the summary counts. The key names
 * are the format its readers see, so renaming one changes the report even though nothing here
 * would fail to compile.
 */
#include "networkcheck/report_json.h"

#include <cjson/cJSON.h>

#include <ctime>
#include <memory>

#include "networkcheck/adapter_list.h"
#include "networkcheck/hijack_detection.h"
#include "platform/deployment.h"

namespace networkcheck {

namespace {

// Deleting the root also deletes every item attached to it, so only the root needs an owner.
struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

// cJSON copies both key and text, so the arguments need not outlive the call. The text passes as a
// C string and would end at an embedded NUL.
void AddString(cJSON* object, const char* key, const std::string& value) {
  cJSON_AddItemToObject(object, key, cJSON_CreateString(value.c_str()));
}

// JSON numbers are doubles in cJSON, so integers are exact up to 2^53, far beyond the counts and
// times written here.
void AddNumber(cJSON* object, const char* key, double value) {
  cJSON_AddItemToObject(object, key, cJSON_CreateNumber(value));
}

void AddBool(cJSON* object, const char* key, bool value) {
  cJSON_AddItemToObject(object, key, cJSON_CreateBool(value));
}

// The array is returned unattached: the caller must add it to a parent, which then owns it. The
// same holds for the other functions here that return a cJSON pointer.
cJSON* StringArray(const std::vector<std::string>& values) {
  cJSON* array = cJSON_CreateArray();
  for (const std::string& value : values)
    cJSON_AddItemToArray(array, cJSON_CreateString(value.c_str()));
  return array;
}

// Keeps the order of the rules; an empty list gives an empty array, not null.
cJSON* RuleArray(const std::vector<FirewallRuleInfo>& rules) {
  cJSON* array = cJSON_CreateArray();
  for (const FirewallRuleInfo& rule : rules) {
    cJSON* object = cJSON_CreateObject();
    AddString(object, "name", rule.name);
    AddString(object, "direction", rule.direction);
    AddString(object, "action", rule.action);
    AddString(object, "local_ports", rule.local_ports);
    AddString(object, "remote_ports", rule.remote_ports);
    AddString(object, "application", rule.application);
    AddBool(object, "enabled", rule.enabled);
    cJSON_AddItemToArray(array, object);
  }
  return array;
}

cJSON* ProxyObject(const ProxyInfo& proxy) {
  cJSON* object = cJSON_CreateObject();
  AddBool(object, "has_proxy", proxy.has_proxy);
  AddBool(object, "is_system_proxy", proxy.is_system_proxy);
  AddBool(object, "is_env_proxy", proxy.is_env_proxy);
  AddString(object, "proxy_server", proxy.server);
  return object;
}

cJSON* FirewallObject(const FirewallInfo& firewall) {
  cJSON* object = cJSON_CreateObject();
  AddBool(object, "domain_firewall_enabled", firewall.domain_enabled);
  AddBool(object, "private_firewall_enabled", firewall.private_enabled);
  AddBool(object, "public_firewall_enabled", firewall.public_enabled);
  AddNumber(object, "current_profiles", firewall.current_profiles);
  AddNumber(object, "domain_default_outbound", firewall.domain_default_outbound);
  AddNumber(object, "private_default_outbound", firewall.private_default_outbound);
  AddNumber(object, "public_default_outbound", firewall.public_default_outbound);
  AddBool(object, "domain_block_all_inbound", firewall.domain_block_all_inbound);
  AddBool(object, "private_block_all_inbound", firewall.private_block_all_inbound);
  AddBool(object, "public_block_all_inbound", firewall.public_block_all_inbound);
  // This key is left out when there are no such rules, whereas qvgame_rules is written even when
  // empty, so a reader must allow for the first one missing.
  if (!firewall.relevant_rules.empty())
    cJSON_AddItemToObject(object, "relevant_rules", RuleArray(firewall.relevant_rules));
  cJSON_AddItemToObject(object, "qvgame_rules", RuleArray(firewall.qvgame_rules));
  // The counts are copied from the record, not recounted from the rule array above.
  cJSON* stats = cJSON_CreateObject();
  AddNumber(stats, "total_count", firewall.total_count);
  AddNumber(stats, "enabled_count", firewall.enabled_count);
  AddNumber(stats, "blocked_count", firewall.blocked_count);
  AddBool(stats, "has_blocking_rules", firewall.has_blocking_rules);
  cJSON_AddItemToObject(object, "qvgame_stats", stats);
  return object;
}

// Mixes measured values with verdicts: the transparent hijack flag, its reason and the MD5 come
// from the record, while the DNS, SSL, redirect and overall entries are computed from the same
// record at this point.
cJSON* UrlObject(const UrlCheckResult& url, bool with_dns_sources) {
  cJSON* object = cJSON_CreateObject();
  AddString(object, "url", url.url);
  AddString(object, "resolved_ip", url.resolved_ip);
  AddBool(object, "success", url.success);
  AddNumber(object, "http_status_code", url.http_status);
  AddNumber(object, "response_time_ms", static_cast<double>(url.response_time_ms));
  AddNumber(object, "data_size_bytes", url.data_size);
  AddString(object, "error_message", url.error_message);
  cJSON* hijack = cJSON_CreateObject();
  AddBool(hijack, "transparent_hijack_detected", url.transparent_hijack);
  AddString(hijack, "transparent_hijack_reason", url.transparent_hijack_reason);
  AddString(hijack, "content_md5", url.content_md5);
  AddBool(hijack, "dns_inconsistency_detected", IsDnsInconsistent(url));
  AddString(hijack, "dns_analysis_details", DnsAnalysisDetails(url));
  AddBool(hijack, "ssl_hijack_detected", IsSslHijack(url));
  AddBool(hijack, "is_https_protocol", IsHttps(url));
  AddBool(hijack, "http_redirect_hijack_detected", IsRedirectHijack(url));
  AddBool(hijack, "overall_hijack_risk", IsOverallRiskForReport(url));
  cJSON_AddItemToObject(object, "hijack_detection", hijack);
  // Without any answers both DNS arrays are omitted. When both are written they are parallel:
  // entry i of the sources names the resolvers that gave address i, so neither may be sorted or
  // filtered alone.
  if (!url.alternate_dns_results.empty()) {
    cJSON_AddItemToObject(object, "alternate_dns_results", StringArray(url.alternate_dns_results));
    if (with_dns_sources) {
      cJSON_AddItemToObject(object, "alternate_dns_sources",
                            StringArray(url.alternate_dns_sources));
    }
  }
  return object;
}

// Counts with the same functions that UrlObject uses, so the totals agree with the flags of the
// single URLs. One URL may add to several counters, which therefore need not sum to the number of
// URLs.
cJSON* SummaryObject(const NetworkCheckResult& result) {
  int successful = 0;
  int transparent = 0;
  int ssl = 0;
  int redirect = 0;
  int dns = 0;
  int overall = 0;
  for (const UrlCheckResult& url : result.url_results) {
    // A bool adds 1 or 0, so each line counts the URLs for which its test holds.
    successful += url.success;
    transparent += url.transparent_hijack;
    ssl += IsSslHijack(url);
    redirect += IsRedirectHijack(url);
    dns += IsDnsInconsistent(url);
    overall += IsOverallRiskForReport(url);
  }
  const int total = static_cast<int>(result.url_results.size());
  cJSON* object = cJSON_CreateObject();
  AddBool(object, "has_network_issue", result.has_network_issue);
  AddNumber(object, "total_urls_tested", total);
  AddNumber(object, "successful_urls", successful);
  // Every URL that did not succeed is a failed one: 5 tested with 3 successful gives 2. An empty
  // run gives 0 throughout.
  AddNumber(object, "failed_urls", total - successful);
  cJSON* hijack = cJSON_CreateObject();
  AddNumber(hijack, "transparent_hijack_detected", transparent);
  AddNumber(hijack, "ssl_hijack_detected", ssl);
  AddNumber(hijack, "http_redirect_hijack_detected", redirect);
  AddNumber(hijack, "dns_inconsistency_detected", dns);
  AddNumber(hijack, "overall_risk_detected", overall);
  // Follows the overall verdict alone; a nonzero count above does not set it directly.
  AddBool(hijack, "any_hijack_detected", overall >= 1);
  cJSON_AddItemToObject(object, "hijack_detection_summary", hijack);
  return object;
}

// Unknown facts appear as empty strings, so each adapter has all three keys.
cJSON* AdapterArray(const std::vector<AdapterInfo>& adapters) {
  cJSON* array = cJSON_CreateArray();
  for (const AdapterInfo& adapter : adapters) {
    cJSON* object = cJSON_CreateObject();
    AddString(object, "mac_address", adapter.mac);
    AddString(object, "ip_address", adapter.ip);
    AddString(object, "adapter_name", adapter.name);
    cJSON_AddItemToArray(array, object);
  }
  return array;
}

}  // namespace

// Takes the time, adapters and DNS switch as arguments, so the same input gives the same text; the
// overload below supplies the live values.
std::string BuildReportJson(const NetworkCheckResult& result,
                            const std::vector<AdapterInfo>& adapters,
                            int64_t timestamp,
                            bool with_dns_sources) {
  std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateObject());
  AddString(root.get(), "type", "NetworkCheck");
  AddString(root.get(), "source", "corvata_p1");
  AddString(root.get(), "project", "qv2");
  AddNumber(root.get(), "timestamp", static_cast<double>(timestamp));
  cJSON_AddItemToObject(root.get(), "proxy_info", ProxyObject(result.proxy));
  cJSON_AddItemToObject(root.get(), "firewall_info", FirewallObject(result.firewall));
  cJSON* urls = cJSON_CreateArray();
  for (const UrlCheckResult& url : result.url_results)
    cJSON_AddItemToArray(urls, UrlObject(url, with_dns_sources));
  cJSON_AddItemToObject(root.get(), "url_results", urls);
  cJSON_AddItemToObject(root.get(), "summary", SummaryObject(result));
  cJSON_AddItemToObject(root.get(), "local_network_adapters", AdapterArray(adapters));
  // The printed text is a separate buffer that cJSON allocates, so it needs its own release
  // through cJSON_free; the root's deleter does not cover it.
  std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_Print(root.get()), &cJSON_free);
  // cJSON_Print returns null when it fails, which becomes an empty string, so callers can tell
  // failure by empty().
  return text ? std::string(text.get()) : std::string();
}

// The resolvers behind each answer are listed only when the deployment configures DNS servers of
// its own for this check. The adapter list and the time are read at the moment of the call, so two
// reports on one result can differ.
std::string BuildReportJson(const NetworkCheckResult& result) {
  return BuildReportJson(result, GetAdapterList(), static_cast<int64_t>(std::time(nullptr)),
                         !platform::GetDeployment().netcheck_dns_servers.empty());
}

}  // namespace networkcheck
