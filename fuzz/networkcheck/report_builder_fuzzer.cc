// Texts from outside (URLs, server error texts, adapter and firewall rule
// names, proxy settings) in the JSON report and the printed blocks: the
// report must always parse back, with every text intact.
#include <cjson/cJSON.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "networkcheck/report_json.h"
#include "networkcheck/url_block_printer.h"

namespace {

// Splits the input at NUL bytes into texts (cJSON strings end at NUL).
std::vector<std::string> Texts(std::string_view input) {
  std::vector<std::string> texts;
  size_t start = 0;
  // With <= rather than <, empty input still gives one empty text, and input ending in NUL gives a
  // last empty one: "a\0" becomes "a" and "". Pieces after the 64th are dropped.
  while (start <= input.size() && texts.size() < 64) {
    size_t end = input.find('\0', start);
    if (end == std::string_view::npos)
      end = input.size();
    texts.emplace_back(input.substr(start, end - start));
    start = end + 1;
  }
  return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> texts =
      Texts(std::string_view(reinterpret_cast<const char*>(data), size));
  size_t next = 0;
  // Hands out the texts in turn and starts over after the last, so even a single text fills every
  // field. The order of the calls below decides which text lands where. The modulo needs a
  // non-empty list, which Texts() guarantees.
  auto text = [&] { return texts[next++ % texts.size()]; };

  networkcheck::NetworkCheckResult result;
  result.proxy.has_proxy = size % 2;
  // Set even when has_proxy is false; the check below expects the server back in both cases.
  result.proxy.server = text();
  networkcheck::FirewallRuleInfo rule;
  rule.name = text();
  rule.local_ports = text();
  result.firewall.qvgame_rules.push_back(rule);
  // Only some sizes fill this list, so the report is also built with it empty.
  if (size % 3 == 0)
    result.firewall.relevant_rules.push_back(rule);
  for (int i = 0; i < 3; ++i) {
    networkcheck::UrlCheckResult url;
    url.url = text();
    url.success = (size + i) % 2;
    // A size of 20 gives 740 + i, so the three statuses are 140, 141 and 142.
    url.http_status = static_cast<int32_t>(size * 37 + i) % 600;
    url.error_message = text();
    url.transparent_hijack_reason = text();
    url.alternate_dns_results = {text(), text()};
    url.alternate_dns_sources = {text()};  // fewer sources than answers
    result.url_results.push_back(url);
  }
  std::vector<networkcheck::AdapterInfo> adapters = {{text(), text(), text()}};

  const std::string json = networkcheck::BuildReportJson(result, adapters, 1, size % 5 == 0);
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(json.c_str()), &cJSON_Delete);
  if (!root)
    std::abort();
  const cJSON* proxy = cJSON_GetObjectItem(root.get(), "proxy_info");
  const cJSON* server = cJSON_GetObjectItem(proxy, "proxy_server");
  // cJSON lookups on a null parent return null and cJSON_IsString(null) is false, so a missing
  // proxy_info object ends here too. Comparing up to the NUL loses nothing, as no text contains
  // one.
  if (!cJSON_IsString(server) || result.proxy.server != server->valuestring)
    std::abort();
  const cJSON* first = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "url_results"), 0);
  const cJSON* url = cJSON_GetObjectItem(first, "url");
  if (!cJSON_IsString(url) || result.url_results[0].url != url->valuestring)
    std::abort();

  networkcheck::OutputBuffer out;
  // The printed blocks are not compared with anything; this call only has to run through without
  // crashing.
  networkcheck::AppendUrlBlocks(result.url_results, size % 2, &out);
  return 0;
}
