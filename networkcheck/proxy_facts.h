// Proxy facts: whether this user's programs go through a proxy, from the
// desktop's proxy settings (GNOME's org.gnome.system.proxy through
// gsettings, KDE's kioslaverc) and from the proxy environment variables.
// Settings that cannot be read leave the facts at their start values; the
// sources that were read are named so the report can say so.
//
// Runs on the tool's only thread.
#ifndef NETWORKCHECK_PROXY_FACTS_H_
#define NETWORKCHECK_PROXY_FACTS_H_

#include <string>
#include <string_view>
#include <vector>

#include "networkcheck/network_check_types.h"

namespace networkcheck {

// Reads all sources in order: GNOME, KDE, environment. `sources` (may be
// null) receives one line per source consulted.
ProxyInfo GetProxyFacts(std::vector<std::string>* sources);

// Applies the output of `gsettings list-recursively org.gnome.system.proxy`:
// mode 'manual' with a host is a system proxy ("host:port"), mode 'auto' a
// configuration script (system proxy, no server). False when the text holds
// no mode line.
bool ApplyGnomeProxySettings(std::string_view gsettings_text, ProxyInfo* info);

// Applies a kioslaverc text: ProxyType 1 (manual) with an http or https
// proxy, 2 (script) and 3 (automatic discovery) are system proxies; 4 means
// "use the environment", which the environment step reads itself.
void ApplyKdeProxySettings(std::string_view kioslaverc_text, ProxyInfo* info);

// HTTP_PROXY, HTTPS_PROXY, ALL_PROXY and their lower-case forms, in that
// order: a value of 1 to 511 characters is an environment proxy; the first
// becomes the server when none was found before.
void ApplyEnvironmentProxy(ProxyInfo* info);

}  // namespace networkcheck

#endif  // NETWORKCHECK_PROXY_FACTS_H_
