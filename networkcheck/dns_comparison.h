// The DNS answers seen for a probed host: the system resolver's, and those
// of the resolvers named in the deployment's netcheck_dns_servers, asked
// directly over UDP (c-ares). Two or more distinct answers mean someone
// between the player and the servers answers differently: a DNS hijack
// indication the report calls an inconsistency.
//
// Runs on the tool's only thread; each query waits at most the time-out.
#ifndef NETWORKCHECK_DNS_COMPARISON_H_
#define NETWORKCHECK_DNS_COMPARISON_H_

#include <string>
#include <vector>

#include "networkcheck/network_check_types.h"

namespace networkcheck {

struct DnsServer {
  std::string address;  // dotted IPv4
  int port = 53;
  // "192.0.2.53", or "192.0.2.53:5353" for another port.
  std::string Label() const;
};

// Parses "a.b.c.d[:port], ..." (blanks around entries allowed). Entries that
// are not IPv4 addresses with an optional port are left out with a log line.
std::vector<DnsServer> ParseDnsServers(const std::string& list);

// The IPv4 answers of `server` for `host` (an A query, no search domains);
// empty on failure or time-out.
std::vector<std::string> QueryDnsServer(const DnsServer& server,
                                        const std::string& host,
                                        int timeout_seconds);

// Fills result->alternate_dns_results (distinct addresses in the order first
// seen) and alternate_dns_sources (who gave each): the system answer
// `system_ip` under "System", then each server's answers. A host that is an
// address itself is not asked of the servers.
void GatherAlternateDnsAnswers(const std::string& host,
                               const std::string& system_ip,
                               const std::vector<DnsServer>& servers,
                               int timeout_seconds,
                               UrlCheckResult* result);

}  // namespace networkcheck

#endif  // NETWORKCHECK_DNS_COMPARISON_H_
