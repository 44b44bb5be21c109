/*
 * Checks, formats and looks up IPv4 addresses, reporting failure as false or an empty string; a
 * lookup passes its answer through the same formatter that callers can use directly.
 */
#include "platform/ipv4.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform {

bool IsIpv4Literal(const std::string& text) {
  in_addr address;
  return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

std::string Ipv4ToText(const void* address_bytes) {
  char text[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, address_bytes, text, sizeof(text)))
    return {};
  return text;
}

std::string ResolveIpv4(const std::string& name) {
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* answers = nullptr;
  if (::getaddrinfo(name.c_str(), nullptr, &hints, &answers) != 0 || !answers)
    return {};
  // The hints asked for AF_INET alone, so the answer can be read as sockaddr_in. Only the first
  // one is used.
  const auto* address = reinterpret_cast<const sockaddr_in*>(answers->ai_addr);
  std::string result = Ipv4ToText(&address->sin_addr);
  ::freeaddrinfo(answers);
  return result;
}

}  // namespace platform
