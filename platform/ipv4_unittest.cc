/*
 * Checks which strings count as dotted IPv4 literals, how four network-order bytes print, and that
 * a literal and a local name both resolve.
 */
#include "platform/ipv4.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace platform {
namespace {

TEST(Ipv4Test, Literals) {
  struct Case {
    const char* text;
    bool literal;
  } cases[] = {
      {"127.0.0.1", true}, {"255.255.255.255", true}, {"0.0.0.0", true},      {"256.0.0.1", false},
      {"1.2.3", false},    {"1.2.3.4.5", false},      {"example.com", false}, {"::1", false},
      {"", false},         {" 1.2.3.4", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsIpv4Literal(c.text), c.literal) << c.text;
}

TEST(Ipv4Test, TextOfNetworkOrderBytes) {
  const uint8_t address[4] = {192, 0, 2, 10};
  EXPECT_EQ(Ipv4ToText(address), "192.0.2.10");
}

// The second check relies on the machine's resolver mapping localhost to 127.0.0.1.
TEST(Ipv4Test, ResolvesLocalNamesAndLiterals) {
  EXPECT_EQ(ResolveIpv4("127.0.0.1"), "127.0.0.1");
  EXPECT_EQ(ResolveIpv4("localhost"), "127.0.0.1");
}

}  // namespace
}  // namespace platform
