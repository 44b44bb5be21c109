/*
 * Checks how probe URLs are built from deployment hosts, how host and port are split, and how the
 * DNS server list is parsed. The resolution test asks the system resolver, so its outcome depends
 * on the machine's name lookup.
 */
#include "networkcheck/url_list.h"

#include <gtest/gtest.h>

#include "networkcheck/dns_comparison.h"

namespace networkcheck {
namespace {

TEST(UrlListTest, HostsAsWrittenAndHttpPort) {
  platform::Deployment d;
  d.netcheck_list_host = "list.example";
  d.netcheck_cdn_host = "cdn.example:8443";
  d.netcheck_file_host = "[::1]:9443";
  EXPECT_EQ(BuildProbeUrls(d), (std::vector<std::string>{
                                   "https://list.example/pl/kaldorpatch_list9.txt",
                                   "https://cdn.example:8443/whelk/kaldorpatch2.0.1442.tw2.data",
                                   "https://[::1]:9443/kaldorpatch2.0.1442.tw2",
                                   "http://list.example/pl/kaldorpatch_list9.txt",
                                   "http://cdn.example:8443/whelk/kaldorpatch2.0.1442.tw2.data",
                                   "http://[::1]:9443/kaldorpatch2.0.1442.tw2",
                               }));
  // In the http rows the new port replaces a written one and is added where there was none.
  d.netcheck_http_port = "8080";
  std::vector<std::string> urls = BuildProbeUrls(d);
  ASSERT_EQ(urls.size(), 6u);
  EXPECT_EQ(urls[3], "http://list.example:8080/pl/kaldorpatch_list9.txt");
  EXPECT_EQ(urls[4], "http://cdn.example:8080/whelk/kaldorpatch2.0.1442.tw2.data");
  EXPECT_EQ(urls[5], "http://[::1]:8080/kaldorpatch2.0.1442.tw2");
}

TEST(UrlListTest, NoListWithoutHostsOrWithABadPort) {
  platform::Deployment d;
  // The file host is still empty here, and one missing host is enough for an empty list.
  d.netcheck_list_host = d.netcheck_cdn_host = "h";
  EXPECT_TRUE(BuildProbeUrls(d).empty());
  d.netcheck_file_host = "h";
  // "0" is reserved for an unset port, "65536" is one above the highest port, and the other two
  // are not plain unsigned numbers.
  for (const char* port : {"0", "65536", "80a", "-1"}) {
    d.netcheck_http_port = port;
    EXPECT_TRUE(BuildProbeUrls(d).empty()) << port;
  }
}

TEST(UrlListTest, HostOfUrl) {
  // The port stays when a path follows and goes when none does; ResolveHostIpv4 accepts either
  // form.
  EXPECT_EQ(HostOfUrl("https://h.example:8443/pl/x.txt"), "h.example:8443");
  EXPECT_EQ(HostOfUrl("https://h.example:8443"), "h.example");
  EXPECT_EQ(HostOfUrl("h.example/x"), "h.example");
  EXPECT_EQ(HostOfUrl(""), "");
  EXPECT_EQ(HostWithoutPort("h.example:8443"), "h.example");
  EXPECT_EQ(HostWithoutPort("[::1]:443"), "::1");
  EXPECT_EQ(HostWithoutPort("::1"), "::1");
  EXPECT_EQ(HostWithoutPort("h"), "h");
}

TEST(UrlListTest, SystemResolutionIgnoresThePort) {
  EXPECT_EQ(ResolveHostIpv4("127.0.0.1:8443"), "127.0.0.1");
  EXPECT_EQ(ResolveHostIpv4("localhost:1"), "127.0.0.1");
  // The .invalid domain is reserved for names that do not exist, so this lookup has to fail.
  EXPECT_EQ(ResolveHostIpv4("no-such-host.invalid"), "");
  EXPECT_EQ(ResolveHostIpv4(""), "");
}

TEST(DnsServersTest, Parse) {
  // Of the six entries two survive: the empty one, the one that is no address, the one with port 0
  // and the IPv6 address are dropped. Blanks around an entry do no harm.
  std::vector<DnsServer> servers =
      ParseDnsServers(" 192.0.2.53, 127.0.0.1:5353,,bad,1.2.3.4:0,::1 ");
  ASSERT_EQ(servers.size(), 2u);
  EXPECT_EQ(servers[0].Label(), "192.0.2.53");
  EXPECT_EQ(servers[1].Label(), "127.0.0.1:5353");
  EXPECT_TRUE(ParseDnsServers("").empty());
}

}  // namespace
}  // namespace networkcheck
