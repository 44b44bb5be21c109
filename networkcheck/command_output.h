// Runs a system program (absolute path, argument vector, no shell) and
// returns what it wrote to standard output, for the few local facts that
// only a system tool can tell (desktop proxy settings, the host firewall).
#ifndef NETWORKCHECK_COMMAND_OUTPUT_H_
#define NETWORKCHECK_COMMAND_OUTPUT_H_

#include <optional>
#include <string>
#include <vector>

namespace networkcheck {

struct CommandOutput {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Nothing when the program cannot be started or does not end within
// `timeout_ms` (it is killed then). Output beyond 4 MiB is cut.
std::optional<CommandOutput> RunForOutput(const std::vector<std::string>& argv, int timeout_ms);

}  // namespace networkcheck

#endif  // NETWORKCHECK_COMMAND_OUTPUT_H_
