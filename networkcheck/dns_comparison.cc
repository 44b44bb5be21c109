/*
 * Collects the IPv4 addresses that different resolvers give for one host, so the report can
 * compare them. A comma-separated setting is parsed into servers, each server is queried through
 * its own short-lived c-ares channel, and the answers are merged into two parallel lists in the
 * result. The queries are synchronous: a select loop drives the channel until the callback marks
 * the shared state as done.
 */
#include "networkcheck/dns_comparison.h"

#include <ares.h>

#include <algorithm>
#include <mutex>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "networkcheck/url_list.h"
#include "platform/ipv4.h"

namespace networkcheck {

namespace {

constexpr int kClassIn = 1;
constexpr int kTypeA = 1;
constexpr int kMaxAnswers = 32;

bool EnsureAresInitialized() {
  static std::once_flag once;
  // The outcome is kept for the whole process; a failed initialization is not tried again, and
  // every later query returns empty.
  static int status = ARES_SUCCESS;
  std::call_once(once, [] { status = ares_library_init(ARES_LIB_INIT_ALL); });
  return status == ARES_SUCCESS;
}

struct QueryState {
  bool done = false;
  std::vector<std::string> answers;
};

// Called by c-ares with the QueryState given to ares_query. Marks the query done before looking at
// the status, because failures must end the wait loop as well.
void OnAnswer(void* arg, int status, int timeouts, unsigned char* abuf, int alen) {
  auto* state = static_cast<QueryState*>(arg);
  state->done = true;
  if (status != ARES_SUCCESS || !abuf)
    return;
  ares_addrttl addresses[kMaxAnswers];
  // Goes in as the capacity of the array and comes back as the number of entries filled.
  int count = kMaxAnswers;
  if (ares_parse_a_reply(abuf, alen, nullptr, addresses, &count) != ARES_SUCCESS)
    return;
  for (int i = 0; i < count; ++i) {
    std::string text = platform::Ipv4ToText(&addresses[i].ipaddr);
    if (!text.empty())
      state->answers.push_back(std::move(text));
  }
}

void AddAnswer(const std::string& address, const std::string& source, UrlCheckResult* result) {
  auto& answers = result->alternate_dns_results;
  auto& sources = result->alternate_dns_sources;
  auto it = std::find(answers.begin(), answers.end(), address);
  if (it == answers.end()) {
    answers.push_back(address);
    sources.push_back(source);
    return;
  }
  std::string& known = sources[it - answers.begin()];
  if (known.find(source) == std::string::npos)
    known += ", " + source;
}

}  // namespace

std::string DnsServer::Label() const {
  return port == 53 ? address : address + ":" + std::to_string(port);
}

std::vector<DnsServer> ParseDnsServers(const std::string& list) {
  std::vector<DnsServer> servers;
  for (const std::string& entry :
       base::SplitString(list, ",", /*trim=*/true, base::SplitResult::kDropEmpty)) {
    DnsServer server;
    size_t colon = entry.find(':');
    server.address = entry.substr(0, colon);
    unsigned port = 53;
    bool ok = platform::IsIpv4Literal(server.address);
    if (ok && colon != std::string::npos)
      ok = base::StringToUint32(entry.substr(colon + 1), &port) && port > 0 && port <= 65535;
    if (!ok) {
      LOG(ERROR) << "netcheck_dns_servers: not an IPv4 address with an optional port: " << entry;
      continue;
    }
    server.port = static_cast<int>(port);
    servers.push_back(server);
  }
  return servers;
}

std::vector<std::string> QueryDnsServer(const DnsServer& server,
                                        const std::string& host,
                                        int timeout_seconds) {
  if (!EnsureAresInitialized() || host.empty())
    return {};
  ares_options options = {};
  // c-ares expects milliseconds; a time-out of 0 or less is raised to one second.
  options.timeout = std::max(1, timeout_seconds) * 1000;
  // A single try keeps the wait near one time-out instead of several.
  options.tries = 1;
  ares_channel channel = nullptr;
  if (ares_init_options(&channel, &options, ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES) != ARES_SUCCESS) {
    LOG(ERROR) << "c-ares: cannot create a resolver channel";
    return {};
  }
  // Must outlive the channel, since ares_destroy may still run the callback with this address.
  QueryState state;
  const std::string servers_csv = server.address + ":" + std::to_string(server.port);
  if (ares_set_servers_ports_csv(channel, servers_csv.c_str()) != ARES_SUCCESS) {
    LOG(ERROR) << "c-ares: cannot use resolver " << server.Label();
  } else {
    ares_query(channel, host.c_str(), kClassIn, kTypeA, &OnAnswer, &state);
    while (!state.done) {
      fd_set readers;
      fd_set writers;
      FD_ZERO(&readers);
      FD_ZERO(&writers);
      int nfds = ares_fds(channel, &readers, &writers);
      // Zero means that c-ares has no socket left to wait on, so waiting further would achieve
      // nothing.
      if (nfds == 0)
        break;
      timeval wait = {};
      timeval* limit = ares_timeout(channel, nullptr, &wait);
      // ares.h brings the system's select() with the fd_set it fills.
      select(nfds, &readers, &writers, nullptr, limit);
      // Needed even when select timed out: this call is also where c-ares expires a query and runs
      // its callback.
      ares_process(channel, &readers, &writers);
    }
  }
  // Ends a query still open (its callback runs with ARES_EDESTRUCTION).
  ares_destroy(channel);
  return state.answers;
}

void GatherAlternateDnsAnswers(const std::string& host,
                               const std::string& system_ip,
                               const std::vector<DnsServer>& servers,
                               int timeout_seconds,
                               UrlCheckResult* result) {
  result->alternate_dns_results.clear();
  result->alternate_dns_sources.clear();
  // Goes in first, so a system answer is always at index 0.
  if (!system_ip.empty())
    AddAnswer(system_ip, "System", result);
  const std::string name = HostWithoutPort(host);
  // A host name holds no colon, so one that remains once the port is gone points to an IPv6
  // literal, which needs no lookup either.
  if (platform::IsIpv4Literal(name) || name.find(':') != std::string::npos)
    return;
  // Servers are asked one after another, so the waits add up: three silent servers at 5 seconds
  // each take about 15 seconds.
  for (const DnsServer& server : servers) {
    for (const std::string& address : QueryDnsServer(server, name, timeout_seconds))
      AddAnswer(address, server.Label(), result);
  }
}

}  // namespace networkcheck
