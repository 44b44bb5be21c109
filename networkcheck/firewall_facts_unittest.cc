/*
 * Checks how the JSON listing of a ruleset becomes a FirewallInfo, using text held in the test so
 * that no host firewall is read. One sample ruleset is parsed in normal and in full mode, which
 * separates the game's own rules from the outbound list that full mode adds. A smaller ruleset
 * tells inbound from outbound blocking, and malformed texts must yield no game rules. The port and
 * name predicates are tested directly at the end.
 */
#include "networkcheck/firewall_facts.h"

#include <gtest/gtest.h>

namespace networkcheck {
namespace {

// What `nft -j list ruleset` prints for a host with an inet filter table:
// output chain policy drop, the game's rules and a few others.
constexpr char kRuleset[] = R"({"nftables": [
  {"metainfo": {"version": "1.0.6", "json_schema_version": 1}},
  {"table": {"family": "inet", "name": "filter", "handle": 1}},
  {"chain": {"family": "inet", "table": "filter", "name": "input", "handle": 1,
             "type": "filter", "hook": "input", "prio": 0, "policy": "accept"}},
  {"chain": {"family": "inet", "table": "filter", "name": "output", "handle": 2,
             "type": "filter", "hook": "output", "prio": 0, "policy": "drop"}},
  {"chain": {"family": "inet", "table": "filter", "name": "helper", "handle": 3}},
  {"rule": {"family": "inet", "table": "filter", "chain": "output", "handle": 4,
            "comment": "QVGame-Block",
            "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}},
                                "right": {"set": [80, 443]}}}, {"drop": null}]}},
  {"rule": {"family": "inet", "table": "filter", "chain": "input", "handle": 5,
            "comment": "qvgame inbound",
            "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}},
                                "right": {"range": [7000, 7010]}}}, {"reject": null}]}},
  {"rule": {"family": "inet", "table": "filter", "chain": "output", "handle": 6,
            "comment": "qvgame allow", "expr": [{"accept": null}]}},
  {"rule": {"family": "inet", "table": "filter", "chain": "output", "handle": 7,
            "comment": "myqvgame",
            "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "tcp", "field": "dport"}},
                                "right": 8080}}, {"accept": null}]}},
  {"rule": {"family": "inet", "table": "filter", "chain": "output", "handle": 8,
            "expr": [{"match": {"op": "==", "left": {"payload": {"protocol": "udp", "field": "dport"}},
                                "right": 53}}, {"accept": null}]}},
  {"rule": {"family": "inet", "table": "filter", "chain": "output", "handle": 9,
            "comment": "qvgame counter", "expr": [{"counter": {"packets": 0, "bytes": 0}}]}}
]})";

// In the sample, drop and reject both count as blocking verdicts and accept as an allowing one.
// Handles 4, 5 and 6 are the game's rules that carry a verdict. The helper chain has no hook, so
// it has no policy that could affect the defaults.
TEST(FirewallFactsTest, NftRuleset) {
  FirewallInfo info = ParseNftRuleset(kRuleset, /*full_mode=*/false);
  ASSERT_TRUE(info.readable);
  // One ruleset stands behind all three profiles, so their flags agree.
  EXPECT_TRUE(info.domain_enabled && info.private_enabled && info.public_enabled);
  // 0 means block and 1 means allow; the output chain's policy drop gives 0.
  EXPECT_EQ(info.public_default_outbound, 0);
  EXPECT_EQ(info.current_profiles, 0);       // Linux has no network profiles
  EXPECT_TRUE(info.relevant_rules.empty());  // normal mode

  // The counter-only rule has no verdict and is not a rule that blocks or
  // allows; "myqvgame" does not start with the game's name.
  ASSERT_EQ(info.qvgame_rules.size(), 3u);
  // The size assertion above ends the test on a mismatch, which keeps the indexes below in range.
  // Rules keep the order they have in the ruleset.
  const FirewallRuleInfo& block = info.qvgame_rules[0];
  EXPECT_EQ(block.name, "QVGame-Block");
  // Direction and action are display text, yet the report printer compares them with == to pick
  // the rules it marks. A change of wording must be made in both places.
  EXPECT_EQ(block.direction, "出站");
  EXPECT_EQ(block.action, "阻止");
  // The rule matches dport. For outgoing packets that is the far side's port, so the local side is
  // unrestricted and reads "*".
  EXPECT_EQ(block.local_ports, "*");
  EXPECT_EQ(block.remote_ports, "80,443");
  const FirewallRuleInfo& inbound = info.qvgame_rules[1];
  EXPECT_EQ(inbound.direction, "入站");
  // For incoming packets dport is this host's own port, so the range lands on the local side.
  EXPECT_EQ(inbound.local_ports, "7000-7010");
  EXPECT_EQ(info.total_count, 3);
  EXPECT_EQ(info.enabled_count, 3);
  // The outbound drop and the inbound reject make two; the accept rule adds to the total and
  // enabled counts alone.
  EXPECT_EQ(info.blocked_count, 2);
  EXPECT_TRUE(info.has_blocking_rules);
}

TEST(FirewallFactsTest, FullModeListsOutboundWebRules) {
  FirewallInfo info = ParseNftRuleset(kRuleset, /*full_mode=*/true);
  // Joining name and remote ports lets one comparison check selection, order and ports together. A
  // rule without a comment has an empty name, hence the entry "|53".
  std::vector<std::string> names;
  for (const FirewallRuleInfo& rule : info.relevant_rules)
    names.push_back(rule.name + "|" + rule.remote_ports);
  // A side without ports means any port, so the DNS rule counts too (its
  // local port may be anything); the inbound rule never does.
  EXPECT_EQ(names, (std::vector<std::string>{"QVGame-Block|80,443", "qvgame allow|*",
                                             "myqvgame|8080", "|53"}));
}

// Chain names are free text in nftables; the hook decides which packets a chain sees. The drop
// rule counts as blocked, but has_blocking_rules concerns outgoing traffic and stays false. The
// input chain's policy drop likewise leaves the outbound default at 1.
TEST(FirewallFactsTest, InboundBlockIsNotAnOutboundBlock) {
  FirewallInfo info = ParseNftRuleset(R"({"nftables": [
    {"chain": {"family": "ip", "table": "t", "name": "in", "type": "filter", "hook": "input", "policy": "drop"}},
    {"rule": {"family": "ip", "table": "t", "chain": "in", "comment": "QVGame-Block", "expr": [{"drop": null}]}}
  ]})",
                                      false);
  EXPECT_EQ(info.total_count, 1);
  EXPECT_EQ(info.blocked_count, 1);
  EXPECT_FALSE(info.has_blocking_rules);
  EXPECT_EQ(info.domain_default_outbound, 1);
}

TEST(FirewallFactsTest, HostileTextIsUnreadable) {
  // The last text has the right outer shape and wrongly typed entries, so the loop asserts just
  // that no game rule comes out. Whether the text was readable is asserted separately, for plain
  // non-JSON.
  for (const char* text :
       {"", "not json", "[]", R"({"nftables": 3})", "{\"nftables\": [",
        R"({"nftables": [{"rule": 1}, {"chain": []}, {"rule": {"expr": 5}}]})"}) {
    FirewallInfo info = ParseNftRuleset(text, true);
    EXPECT_TRUE(info.qvgame_rules.empty()) << text;
  }
  EXPECT_FALSE(ParseNftRuleset("not json", true).readable);
}

// Port relevance is a text search, not a range test: "1000-1443" matches through the 443 inside
// 1443. A name must carry the prefix at its start, and five characters are too few to hold it.
TEST(FirewallFactsTest, PortAndNameTests) {
  EXPECT_TRUE(IsPortTextRelevant("*"));
  EXPECT_TRUE(IsPortTextRelevant("8080"));
  EXPECT_TRUE(IsPortTextRelevant("1000-1443"));
  EXPECT_FALSE(IsPortTextRelevant("53"));
  EXPECT_FALSE(IsPortTextRelevant(""));
  EXPECT_TRUE(IsQvgameName("QVGAME - launcher"));
  EXPECT_FALSE(IsQvgameName("qvgam"));
  EXPECT_FALSE(IsQvgameName("myqvgame"));
}

}  // namespace
}  // namespace networkcheck
