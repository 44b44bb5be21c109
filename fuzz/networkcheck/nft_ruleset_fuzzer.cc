// The host firewall's ruleset as `nft -j` prints it: any text must give
// facts whose counts agree with the rules kept.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "networkcheck/firewall_facts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  networkcheck::FirewallInfo info = networkcheck::ParseNftRuleset(text, size % 2);
  if (info.total_count != static_cast<int32_t>(info.qvgame_rules.size()) ||
      info.blocked_count > info.enabled_count || info.enabled_count > info.total_count)
    std::abort();
  for (const networkcheck::FirewallRuleInfo& rule : info.qvgame_rules) {
    if (!networkcheck::IsQvgameName(rule.name))
      std::abort();
  }
  return 0;
}
