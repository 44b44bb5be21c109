// qvnetworkcheck: the network diagnostics tool the launcher runs in the
// background and players or support agents run by hand.
#include <cstdio>
#include <string>
#include <vector>

#include "networkcheck/network_check_run.h"

int main(int argc, char** argv) {
  const networkcheck::NetworkCheckOptions options =
      networkcheck::ParseNetworkCheckArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (options.help) {
    std::fputs(networkcheck::NetworkCheckUsage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("qvnetworkcheck %s\n", QV_VERSION);
    return 0;
  }
  return networkcheck::RunNetworkCheck(options);
}
