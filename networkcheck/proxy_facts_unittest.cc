/*
 * Checks the three proxy parsers on fixed input, without running gsettings or reading a real KDE
 * file. The GNOME and KDE tests walk tables of settings texts, each case starting from a fresh
 * ProxyInfo, because the parsers only add to what they are given. The last test sets the variables
 * itself and covers how both kinds of source combine.
 */
#include "networkcheck/proxy_facts.h"

#include <gtest/gtest.h>

#include "tests/support/test_util.h"

namespace networkcheck {
namespace {

// The cases cover a leftover host ignored under mode 'none', http preferred to https, an empty
// http host passed over for socks with port 0 dropped, a script without a server, and an error
// text that yields false.
TEST(ProxyFactsTest, Gnome) {
  struct Case {
    const char* text;
    bool read;
    bool has;
    const char* server;
  } cases[] = {
      {"org.gnome.system.proxy mode 'none'\n"
       "org.gnome.system.proxy.http host 'stale.lan'\norg.gnome.system.proxy.http port 3128\n",
       true, false, ""},
      {"org.gnome.system.proxy mode 'manual'\norg.gnome.system.proxy.http host 'proxy.lan'\n"
       "org.gnome.system.proxy.http port 3128\norg.gnome.system.proxy.https host 'other'\n",
       true, true, "proxy.lan:3128"},
      {"org.gnome.system.proxy mode 'manual'\norg.gnome.system.proxy.http host ''\n"
       "org.gnome.system.proxy.socks host 'socks.lan'\norg.gnome.system.proxy.socks port 0\n",
       true, true, "socks.lan"},
      {"org.gnome.system.proxy mode 'auto'\n"
       "org.gnome.system.proxy autoconfig-url 'http://wpad/wpad.dat'\n",
       true, true, ""},
      {"No such schema “org.gnome.system.proxy”\n", false, false, ""},
  };
  // The text is printed on failure, as it is the only thing that tells the cases apart.
  for (const Case& c : cases) {
    ProxyInfo info;
    EXPECT_EQ(ApplyGnomeProxySettings(c.text, &info), c.read) << c.text;
    EXPECT_EQ(info.has_proxy, c.has) << c.text;
    EXPECT_EQ(info.is_system_proxy, c.has) << c.text;
    EXPECT_EQ(info.server, c.server) << c.text;
  }
}

// A stored httpProxy counts for type 1 alone: types 0 and 4 carry one too and must leave the facts
// empty, as must a text with no section.
TEST(ProxyFactsTest, Kde) {
  struct Case {
    const char* text;
    bool has;
    const char* server;
  } cases[] = {
      {"[Proxy Settings]\nProxyType=1\nhttpProxy=http://proxy.lan 8080\n", true,
       "http://proxy.lan:8080"},
      {"[Proxy Settings]\nProxyType=2\nProxy Config Script=http://wpad/x.pac\n", true, ""},
      {"[Proxy Settings]\nProxyType=0\nhttpProxy=http://proxy.lan 8080\n", false, ""},
      {"[Proxy Settings]\nProxyType=4\nhttpProxy=HTTP_PROXY\n", false, ""},
      {"garbage", false, ""},
  };
  for (const Case& c : cases) {
    ProxyInfo info;
    ApplyKdeProxySettings(c.text, &info);
    EXPECT_EQ(info.has_proxy, c.has) << c.text;
    EXPECT_EQ(info.server, c.server) << c.text;
  }
}

TEST(ProxyFactsTest, EnvironmentAfterSystemSettings) {
  // All six names are set, so that proxy variables of the machine running the test cannot change
  // the result.
  qv_test::ScopedEnv http("HTTP_PROXY", "");
  // One character above the limit of 511, so it must be passed over.
  qv_test::ScopedEnv https("HTTPS_PROXY", std::string(512, 'x'));  // too long to be a proxy
  qv_test::ScopedEnv all("ALL_PROXY", "");
  qv_test::ScopedEnv lower_http("http_proxy", "");
  qv_test::ScopedEnv lower_https("https_proxy", "http://env.lan:3128");
  qv_test::ScopedEnv lower_all("all_proxy", "socks5://other:1080");

  ProxyInfo env_only;
  ApplyEnvironmentProxy(&env_only);
  EXPECT_TRUE(env_only.has_proxy && env_only.is_env_proxy && !env_only.is_system_proxy);
  // http_proxy is empty, so https_proxy is the first usable value, and all_proxy comes too late to
  // replace it.
  EXPECT_EQ(env_only.server, "http://env.lan:3128");

  // The desktop's server was found first and stays the one shown.
  ProxyInfo both;
  // There is no port line, so the host alone becomes the server.
  ApplyGnomeProxySettings(
      "org.gnome.system.proxy mode 'manual'\norg.gnome.system.proxy.http host 'p'\n", &both);
  ApplyEnvironmentProxy(&both);
  EXPECT_TRUE(both.is_system_proxy && both.is_env_proxy);
  EXPECT_EQ(both.server, "p");
}

}  // namespace
}  // namespace networkcheck
