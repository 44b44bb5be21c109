#include "system/firewall_utils.h"

#include <mutex>

#include "base/logging.h"

// Linux desktops have no per-program allow rules that an unprivileged
// program could register: outbound traffic is allowed by default, and the
// launcher listens on no network port. Say so instead of pretending, once a
// run and only to those who ask for detail: it never changes, so it is no
// warning.
bool AddFirewallRules(const std::string& program_path, const std::string& base_name) {
  static std::once_flag said;
  std::call_once(said, [] {
    VLOG(1) << "firewall rules for the launcher's programs: not available on this platform";
  });
  return false;
}
