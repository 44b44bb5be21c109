#include "utils/firewall_utils.h"

#include "base/logging.h"

// Linux desktops have no per-program allow rules that an unprivileged
// program could register: outbound traffic is allowed by default, and the
// launcher listens on no network port. Say so instead of pretending.
bool AddFirewallRules(const std::string& program_path, const std::string& base_name) {
  LOG(WARNING) << "firewall rules for " << base_name << " (" << program_path
               << "): not available on this platform";
  return false;
}
