// The six URLs the tool probes, from the deployment's patch hosts, and the
// host text of a URL.
#ifndef NETWORKCHECK_URL_LIST_H_
#define NETWORKCHECK_URL_LIST_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/deployment.h"

namespace networkcheck {

// Patch list, CDN file and file-server file over https, then the same three
// over http. The hosts are used as written ("host[:port]"); when
// netcheck_http_port is set, the http rows use that port instead. Empty when
// a host is missing or the http port is not a port number.
std::vector<std::string> BuildProbeUrls(const platform::Deployment& deployment);

// The text after the first "://" up to the next "/"; without a further "/"
// up to the next ":"; a port written before a path stays part of it.
std::string HostOfUrl(std::string_view url);

// "host:port" -> "host", "[::1]:443" -> "::1"; a name without port as is.
std::string HostWithoutPort(std::string_view host);

// The first IPv4 answer of the system resolver for `host` (any port in it is
// ignored), dotted; empty on any failure.
std::string ResolveHostIpv4(const std::string& host);

}  // namespace networkcheck

#endif  // NETWORKCHECK_URL_LIST_H_
