/*
 * Builds the probe URLs from a deployment's hosts and takes host text apart again. BuildProbeUrls
 * validates its settings first and gives either all six URLs or none. The other functions work as
 * a chain: HostOfUrl may leave a port on the host, and ResolveHostIpv4 strips it with
 * HostWithoutPort before asking the resolver.
 */
#include "networkcheck/url_list.h"

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "platform/ipv4.h"

namespace networkcheck {

namespace {

constexpr char kListPath[] = "/pl/kaldorpatch_list9.txt";
constexpr char kCdnPath[] = "/whelk/kaldorpatch2.0.1442.tw2.data";
constexpr char kFilePath[] = "/kaldorpatch2.0.1442.tw2";

}  // namespace

std::vector<std::string> BuildProbeUrls(const platform::Deployment& deployment) {
  // hosts[i] belongs with paths[i], so the two arrays must keep the same order, and the loops to 3
  // below must match their length.
  const std::string* hosts[] = {&deployment.netcheck_list_host, &deployment.netcheck_cdn_host,
                                &deployment.netcheck_file_host};
  const char* paths[] = {kListPath, kCdnPath, kFilePath};
  for (const std::string* host : hosts) {
    if (host->empty()) {
      LOG(ERROR) << "the deployment names no host for every probed URL "
                    "(netcheck_list_host, netcheck_cdn_host, netcheck_file_host)";
      return {};
    }
  }
  // Zero stands for "not set", so a written "0" has to be refused along with numbers above 65535.
  unsigned http_port = 0;
  if (!deployment.netcheck_http_port.empty() &&
      (!base::StringToUint32(deployment.netcheck_http_port, &http_port) || http_port == 0 ||
       http_port > 65535)) {
    LOG(ERROR) << "netcheck_http_port is not a port number: " << deployment.netcheck_http_port;
    return {};
  }

  std::vector<std::string> urls;
  for (size_t i = 0; i < 3; ++i)
    urls.push_back("https://" + *hosts[i] + paths[i]);
  for (size_t i = 0; i < 3; ++i) {
    std::string host = *hosts[i];
    if (http_port != 0) {
      // The host's own port is dropped before the new one is added, and an IPv6 address gets its
      // brackets back: "[::1]:9443" with port 8080 becomes "::1", then "[::1]:8080".
      std::string bare = HostWithoutPort(host);
      host = (bare.find(':') != std::string::npos ? "[" + bare + "]" : bare) + ":" +
             std::to_string(http_port);
    }
    urls.push_back("http://" + host + paths[i]);
  }
  return urls;
}

std::string HostOfUrl(std::string_view url) {
  size_t scheme_end = url.find("://");
  std::string_view rest = scheme_end == std::string_view::npos ? url : url.substr(scheme_end + 3);
  size_t slash = rest.find('/');
  if (slash != std::string_view::npos)
    return std::string(rest.substr(0, slash));
  return std::string(rest.substr(0, rest.find(':')));
}

std::string HostWithoutPort(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    size_t close = host.find(']');
    // Without a closing bracket only the opening one is removed: "[::1" gives "::1".
    return std::string(close == std::string_view::npos ? host.substr(1)
                                                       : host.substr(1, close - 1));
  }
  size_t colon = host.find(':');
  // More than one colon without brackets: an IPv6 address without a port.
  if (colon != std::string_view::npos && host.find(':', colon + 1) == std::string_view::npos)
    return std::string(host.substr(0, colon));
  return std::string(host);
}

std::string ResolveHostIpv4(const std::string& host) {
  std::string name = HostWithoutPort(host);
  if (name.empty())
    return {};
  return platform::ResolveIpv4(name);
}

}  // namespace networkcheck
