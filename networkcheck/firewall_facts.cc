/*
 * Reads the host's nftables ruleset as JSON from the nft tool and condenses it into the firewall
 * part of the report. The parser walks the item list twice: the first pass records the hook of
 * each base chain and the default outbound policy, the second classifies the rules with the help
 * of those hooks. Running the tool is separate from parsing, so the parser works on any given
 * text. The optional source string receives a line telling how the reading went.
 */
#include "networkcheck/firewall_facts.h"

#include <cjson/cJSON.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "base/strings/string_util.h"
#include "networkcheck/command_output.h"
#include "platform/paths.h"

namespace networkcheck {

namespace {

constexpr int kNftTimeoutMs = 3000;
// These labels are report text and also the values that rule counting compares against, so records
// must be filled from these constants.
constexpr char kOutbound[] = "出站";
constexpr char kInbound[] = "入站";
constexpr char kAllow[] = "允许";
constexpr char kBlock[] = "阻止";

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};

// Missing keys, values that are not strings and a null object all give an empty string, because
// cJSON's lookups accept null. Callers can therefore chain lookups without checking each step.
std::string StringOf(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) && item->valuestring ? item->valuestring : std::string();
}

// A match's right-hand side as port text: 443, {"set": [80, 443]},
// {"range": [1000, 2000]}, or a named service.
std::string PortText(const cJSON* right) {
  // cJSON holds numbers as doubles; without the cast 443 would print as "443.000000".
  if (cJSON_IsNumber(right))
    return std::to_string(static_cast<long long>(right->valuedouble));
  if (cJSON_IsString(right) && right->valuestring)
    return right->valuestring;
  if (!cJSON_IsObject(right))
    return {};
  if (const cJSON* range = cJSON_GetObjectItemCaseSensitive(right, "range");
      cJSON_IsArray(range) && cJSON_GetArraySize(range) == 2) {
    // The ends go through the same function, so [1000, 2000] becomes "1000-2000".
    return PortText(cJSON_GetArrayItem(range, 0)) + "-" + PortText(cJSON_GetArrayItem(range, 1));
  }
  if (const cJSON* set = cJSON_GetObjectItemCaseSensitive(right, "set"); cJSON_IsArray(set)) {
    std::string text;
    const cJSON* element = nullptr;
    cJSON_ArrayForEach(element, set) {
      // An element may itself be a range: 80 and a range from 1000 to 2000 give "80,1000-2000".
      // Elements of an unknown shape are skipped without leaving a stray comma.
      std::string part = PortText(element);
      if (part.empty())
        continue;
      text += (text.empty() ? "" : ",") + part;
    }
    return text;
  }
  return {};
}

struct RuleFacts {
  std::string verdict;  // "accept", "drop", "reject", or empty
  std::string dport;
  std::string sport;
};

// Gathers the verdict and ports of one rule from its list of expressions. For "tcp dport 443 drop"
// the match expression sets dport to "443" and a later expression sets the verdict to "drop".
RuleFacts ReadRuleExpressions(const cJSON* expressions) {
  RuleFacts facts;
  const cJSON* expression = nullptr;
  cJSON_ArrayForEach(expression, expressions) {
    for (const char* verdict : {"accept", "drop", "reject"}) {
      // The presence of the key decides, not its value, since nft writes a plain verdict as a key
      // with a null value.
      if (cJSON_GetObjectItemCaseSensitive(expression, verdict))
        facts.verdict = verdict;
    }
    // Null for expressions that are not matches; the lookups below then end in an empty field name
    // and change nothing.
    const cJSON* match = cJSON_GetObjectItemCaseSensitive(expression, "match");
    const cJSON* left = cJSON_GetObjectItemCaseSensitive(match, "left");
    const cJSON* payload = cJSON_GetObjectItemCaseSensitive(left, "payload");
    const std::string field = StringOf(payload, "field");
    const std::string ports = PortText(cJSON_GetObjectItemCaseSensitive(match, "right"));
    if (field == "dport")
      facts.dport = ports;
    else if (field == "sport")
      facts.sport = ports;
  }
  return facts;
}

// Every blocking rule that is enabled raises blocked_count, but only an outbound one sets
// has_blocking_rules.
void CountQvgameRule(const FirewallRuleInfo& rule, FirewallInfo* info) {
  ++info->total_count;
  if (!rule.enabled)
    return;
  ++info->enabled_count;
  if (rule.action == kBlock) {
    ++info->blocked_count;
    if (rule.direction == kOutbound)
      info->has_blocking_rules = true;
  }
}

}  // namespace

bool IsPortTextRelevant(std::string_view ports) {
  return ports == "*" || ports.find("80") != std::string_view::npos ||
         ports.find("443") != std::string_view::npos;
}

// Compares the first six characters without regard to ASCII case: "QVGame-Out" matches,
// "my-qvgame" does not.
bool IsQvgameName(std::string_view name) {
  return name.size() >= 6 && base::ToLowerASCII(name.substr(0, 6)) == "qvgame";
}

FirewallInfo ParseNftRuleset(std::string_view json_text, bool full_mode) {
  FirewallInfo info;
  // Parsed by length, because a string_view need not end in a null character.
  std::unique_ptr<cJSON, JsonDeleter> root(
      cJSON_ParseWithLength(json_text.data(), json_text.size()));
  const cJSON* items = cJSON_GetObjectItemCaseSensitive(root.get(), "nftables");
  // Also catches text that is not JSON: the root is then null, the lookup gives null, and readable
  // is not set.
  if (!cJSON_IsArray(items))
    return info;
  info.readable = true;

  // Base chains by "family table name": their hook tells a rule's direction.
  std::map<std::string, std::string> hooks;
  bool filters = false;
  bool outbound_dropped = false;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, items) {
    const cJSON* chain = cJSON_GetObjectItemCaseSensitive(item, "chain");
    if (!cJSON_IsObject(chain))
      continue;
    const std::string hook = StringOf(chain, "hook");
    // Chains without a hook are reached only by jumps from other chains, so they have no direction
    // of their own to record.
    if (hook.empty())
      continue;
    // The table and family belong to the key because chain names repeat between tables; an example
    // is "inet filter output".
    hooks[StringOf(chain, "family") + " " + StringOf(chain, "table") + " " +
          StringOf(chain, "name")] = hook;
    if (StringOf(chain, "type") != "filter" || (hook != "input" && hook != "output"))
      continue;
    filters = true;
    // One output filter chain that drops by default is enough, as a packet has to pass every base
    // chain on its hook.
    if (hook == "output" && StringOf(chain, "policy") == "drop")
      outbound_dropped = true;
  }
  // nftables has no network profiles, so the three profile fields all receive the same answer.
  info.domain_enabled = info.private_enabled = info.public_enabled = filters;
  const int32_t outbound = outbound_dropped ? 0 : 1;
  info.domain_default_outbound = info.private_default_outbound = info.public_default_outbound =
      outbound;

  // A separate walk, so that rules can be classified whatever their position relative to the
  // chains.
  cJSON_ArrayForEach(item, items) {
    const cJSON* rule = cJSON_GetObjectItemCaseSensitive(item, "rule");
    if (!cJSON_IsObject(rule))
      continue;
    RuleFacts facts = ReadRuleExpressions(cJSON_GetObjectItemCaseSensitive(rule, "expr"));
    // A rule without a final verdict neither allows nor blocks anything.
    if (facts.verdict.empty())
      continue;
    const std::string hook = hooks[StringOf(rule, "family") + " " + StringOf(rule, "table") + " " +
                                   StringOf(rule, "chain")];
    const bool outbound_rule = hook == "output";
    FirewallRuleInfo record;
    record.name = StringOf(rule, "comment");
    record.direction = outbound_rule ? kOutbound : kInbound;
    record.action = facts.verdict == "accept" ? kAllow : kBlock;
    // An outgoing packet has the local port as its source, an incoming one as its destination. An
    // output rule that drops dport 443 is therefore recorded with local "*" and remote "443".
    const std::string& local = outbound_rule ? facts.sport : facts.dport;
    const std::string& remote = outbound_rule ? facts.dport : facts.sport;
    record.local_ports = local.empty() ? "*" : local;
    record.remote_ports = remote.empty() ? "*" : remote;
    record.enabled = true;  // nftables has no disabled rules

    // Full mode adds outbound rules whatever their name; a rule can land in both lists.
    if (full_mode && outbound_rule &&
        (IsPortTextRelevant(record.local_ports) || IsPortTextRelevant(record.remote_ports))) {
      // Copied here, because the record is still needed below.
      info.relevant_rules.push_back(record);
    }
    if (IsQvgameName(record.name)) {
      // Counting comes before the move, which empties the record.
      CountQvgameRule(record, &info);
      info.qvgame_rules.push_back(std::move(record));
    }
  }
  return info;
}

FirewallInfo GetFirewallFacts(bool full_mode, std::string* source) {
  auto say = [&](const std::string& text) {
    if (source)
      *source = text;
  };
  std::string nft;
  // Fixed absolute paths, so the caller's PATH has no say in which program runs.
  for (const char* candidate : {"/usr/sbin/nft", "/sbin/nft"}) {
    if (platform::IsExecutableFile(candidate)) {
      nft = candidate;
      break;
    }
  }
  if (nft.empty()) {
    say("nftables 规则集: 未安装 nft，无法读取");
    return {};
  }
  std::optional<CommandOutput> output = RunForOutput({nft, "-j", "list", "ruleset"}, kNftTimeoutMs);
  // A failed start, a time-out and a non-zero exit code are all handled alike here.
  if (!output || output->exit_code != 0) {
    say("nftables 规则集: 无权读取 (需要管理员权限)");
    return {};
  }
  // An empty ruleset prints nothing at all: no firewall is set up.
  FirewallInfo info =
      ParseNftRuleset(base::TrimString(output->out).empty() ? std::string_view(R"({"nftables":[]})")
                                                            : std::string_view(output->out),
                      full_mode);
  say(info.readable ? "nftables 规则集 (nft -j list ruleset): 已读取"
                    : "nftables 规则集: 输出无法解析");
  return info;
}

}  // namespace networkcheck
