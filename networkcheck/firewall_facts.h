// Firewall facts from the host firewall (the nftables ruleset, which also
// holds the rules iptables-nft writes). Linux firewalls have no network
// profiles: the ruleset's state is reported for each profile, and the
// active-profile mask stays unknown. Rules are named by their comment; rules
// whose comment begins with "qvgame" are the game's rules. A ruleset this
// user may not read leaves every fact at its start value (readable false).
//
// Runs on the tool's only thread.
#ifndef NETWORKCHECK_FIREWALL_FACTS_H_
#define NETWORKCHECK_FIREWALL_FACTS_H_

#include <string>
#include <string_view>

#include "networkcheck/network_check_types.h"

namespace networkcheck {

// Reads the host's ruleset; `source` (may be null) says what was read or
// why nothing could be.
FirewallInfo GetFirewallFacts(bool full_mode, std::string* source);

// The facts in the output of `nft -j list ruleset`. Nothing (readable
// false) when the text is not such a ruleset.
FirewallInfo ParseNftRuleset(std::string_view json_text, bool full_mode);

// True when a port text names 80 or 443 anywhere ("8080" counts) or is "*".
bool IsPortTextRelevant(std::string_view ports);

// True when the name's first 6 characters, lower-cased, are "qvgame".
bool IsQvgameName(std::string_view name);

}  // namespace networkcheck

#endif  // NETWORKCHECK_FIREWALL_FACTS_H_
