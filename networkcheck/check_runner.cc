/*
 * Builds one report per run: the probe URLs come first, then the proxy and firewall facts, then
 * one result per URL, and last the overall issue flag. Both runs share the preparation and the
 * flag and differ only in how they probe. The enhanced run finishes its first pass over all URLs
 * before it retries the failed ones.
 */
#include "networkcheck/check_runner.h"

#include <string>
#include <vector>

#include "networkcheck/dns_comparison.h"
#include "networkcheck/enhanced_prober.h"
#include "networkcheck/firewall_facts.h"
#include "networkcheck/proxy_facts.h"
#include "networkcheck/system_stack_prober.h"
#include "networkcheck/url_list.h"
#include "platform/deployment.h"

namespace networkcheck {

namespace {

std::optional<NetworkCheckResult> NewRun(bool full_mode,
                                         FactSources* sources,
                                         std::vector<std::string>* urls) {
  *urls = BuildProbeUrls(platform::GetDeployment());
  // Checked before the facts are gathered, so a run without URLs starts no system tool.
  if (urls->empty())
    return std::nullopt;
  NetworkCheckResult result;
  // The caller may pass null when it does not want to know where the facts came from.
  result.proxy = GetProxyFacts(sources ? &sources->proxy : nullptr);
  result.firewall = GetFirewallFacts(full_mode, sources ? &sources->firewall : nullptr);
  return result;
}

// Has to run after all second chances are merged: a URL rescued by the retry no longer counts as
// an issue, while one remaining failure sets the flag.
void MarkIssue(NetworkCheckResult* result) {
  result->has_network_issue = false;
  for (const UrlCheckResult& url : result->url_results)
    result->has_network_issue |= !url.success;
}

}  // namespace

void MergeSecondChance(const UrlCheckResult& second, UrlCheckResult* first) {
  // A success overwrites every field, the first prober's error text and DNS answers included.
  if (second.success) {
    *first = second;
    return;
  }
  if (!second.error_message.empty())
    first->error_message += " | [WinINet] " + second.error_message;
}

std::optional<NetworkCheckResult> RunEnhancedCheck(int timeout_seconds,
                                                   bool full_mode,
                                                   FactSources* sources) {
  std::vector<std::string> urls;
  std::optional<NetworkCheckResult> result = NewRun(full_mode, sources, &urls);
  if (!result)
    return std::nullopt;
  const platform::Deployment& deployment = platform::GetDeployment();
  EnhancedProbeOptions options;
  options.timeout_seconds = timeout_seconds;
  options.hijack_detection = true;
  options.dns_servers = ParseDnsServers(deployment.netcheck_dns_servers);
  options.maker_domain = deployment.maker_domain;
  for (const std::string& url : urls)
    result->url_results.push_back(ProbeUrlEnhanced(url, options));
  // Taken by reference, because the merge edits the stored result in place.
  for (UrlCheckResult& url : result->url_results) {
    if (!url.success)
      MergeSecondChance(ProbeUrlWinInet(url.url, timeout_seconds), &url);
  }
  MarkIssue(&*result);
  return result;
}

std::optional<NetworkCheckResult> RunWinInetCheck(int timeout_seconds, bool full_mode) {
  std::vector<std::string> urls;
  std::optional<NetworkCheckResult> result = NewRun(full_mode, nullptr, &urls);
  if (!result)
    return std::nullopt;
  for (const std::string& url : urls)
    result->url_results.push_back(ProbeUrlWinInet(url, timeout_seconds));
  MarkIssue(&*result);
  return result;
}

}  // namespace networkcheck
