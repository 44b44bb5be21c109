// IPv4 addresses as text, and the system resolver's answer for a host name
// (the diagnostics tool compares it with other resolvers' answers).
#ifndef PLATFORM_IPV4_H_
#define PLATFORM_IPV4_H_

#include <string>

namespace platform {

// True when `text` is a dotted IPv4 address ("192.0.2.1") as the system's
// own parser accepts it.
bool IsIpv4Literal(const std::string& text);

// The dotted text of an IPv4 address given as its 4 bytes in network order.
std::string Ipv4ToText(const void* address_bytes);

// The first IPv4 address the system resolver gives for `name`; empty when it
// has none. Blocks for as long as the resolver takes.
std::string ResolveIpv4(const std::string& name);

}  // namespace platform

#endif  // PLATFORM_IPV4_H_
