// Firewall allow rules for the launcher's own programs, so downloads are not
// blocked and the player is not prompted.
#ifndef SYSTEM_FIREWALL_UTILS_H_
#define SYSTEM_FIREWALL_UTILS_H_

#include <string>

// Writes an inbound and an outbound allow rule named `base_name` + " (Inbound)"
// / " (Outbound)" for `program_path`. True when both were written.
bool AddFirewallRules(const std::string& program_path, const std::string& base_name);

#endif  // SYSTEM_FIREWALL_UTILS_H_
