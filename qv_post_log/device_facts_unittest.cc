/*
 * Checks the rules that shape event values with fixed inputs, then collects the facts of the
 * machine running the test. The fixed cases sit in tables and compare exact texts. The real
 * machine's values are unknown in advance, so the last test checks only their form and range.
 */
#include "qv_post_log/device_facts.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "platform/system_info.h"

namespace qv_post_log {
namespace {

// The values an event carries for memory, clock and display adapter, from
// the raw facts a machine reports.
TEST(DeviceFactsTest, EventValueRules) {
  // Holding the actual value as a function lets one table mix three rules with different argument
  // types; each runs only when its row is checked.
  struct Case {
    const char* what;
    std::function<std::string()> actual;
    const char* expected;
  };
  // The inner lambda copies mb because it is called after the outer one has returned.
  auto ram = [](uint64_t mb) {
    return [mb] { return std::to_string(platform::RoundMemoryMb(mb)); };
  };
  auto mhz = [](unsigned value) {
    return [value] { return std::to_string(platform::RoundClockMhz(value)); };
  };
  // Only the pointers are copied, which is enough for string literals since they last for the
  // whole program.
  auto gpu = [](const char* description, const char* nvidia) {
    return [=] { return RewriteDisplayName(description, nvidia); };
  };
  // RoundMemoryMb changes its result at 384: 383 + 128 = 511, which clears to 0, while 384 + 128 =
  // 512 stays. For 8072 the sum is 8200, which clears to 8192.
  const Case cases[] = {
      {"ram 8072", ram(8072), "8192"},
      {"ram 3900", ram(3900), "3584"},
      {"ram 16384 stays", ram(16384), "16384"},
      {"ram 383 falls to 0", ram(383), "0"},
      {"ram 384 rises to 512", ram(384), "512"},
      {"ram unknown", ram(0), "0"},
      {"clock 2592", mhz(2592), "2600"},
      {"clock 2549", mhz(2549), "2500"},
      {"clock half rounds up", mhz(2550), "2600"},
      {"clock unknown", mhz(0), "0"},
      {"gpu without NVIDIA", gpu("Acme Video-Card 2", ""), "AcmeVideo+Card2"},
      {"gpu with NVIDIA driver", gpu("Acme Video-Card 2", "45628"), "AcmeVideo+Card2+45628"},
      {"gpu at sign", gpu("Acme@Home 3D", ""), "Acme+Home3D"},
      {"gpu keeps brackets and dots",
       gpu("NVIDIA Corporation GeForce RTX 3060 [LHR]", "535.104.05"),
       "NVIDIACorporationGeForceRTX3060[LHR]+535.104.05"},
      {"gpu only blanks", gpu("   ", ""), ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.actual(), c.expected) << c.what;
}

platform::NetworkAdapter Adapter(platform::NetworkAdapterType type,
                                 std::vector<uint8_t> address,
                                 bool is_virtual = false) {
  platform::NetworkAdapter adapter;
  adapter.type = type;
  adapter.hardware_address = std::move(address);
  adapter.is_virtual = is_virtual;
  return adapter;
}

TEST(DeviceFactsTest, MacIsTheFirstEthernetAdapter) {
  using T = platform::NetworkAdapterType;
  // Bytes such as 0xC3 show that the digits come out in lower case; the zeros in wired2 show that
  // each byte keeps two digits.
  const std::vector<uint8_t> wired = {0x00, 0x1A, 0x2B, 0xC3, 0xD4, 0xE5};
  const std::vector<uint8_t> wired2 = {0x02, 0, 0, 0, 0, 0x02};
  const std::vector<uint8_t> wifi = {0xA0, 0xB1, 0xC2, 0xD3, 0xE4, 0xF5};
  struct Case {
    const char* what;
    std::vector<platform::NetworkAdapter> adapters;
    const char* expected;
  };
  // In the bridge case the virtual adapter comes first in the list, but the first pass skips it
  // and returns the card; only a list without a usable card reaches the second pass.
  const Case cases[] = {
      {"no adapters", {}, ""},
      {"only wireless", {Adapter(T::kWireless, wifi)}, ""},
      {"loopback and tunnel skipped",
       {Adapter(T::kLoopback, {0, 0, 0, 0, 0, 0}), Adapter(T::kOther, {}),
        Adapter(T::kEthernet, wired)},
       "00-1a-2b-c3-d4-e5"},
      {"wireless before wired",
       {Adapter(T::kWireless, wifi), Adapter(T::kEthernet, wired)},
       "00-1a-2b-c3-d4-e5"},
      {"first of two wired",
       {Adapter(T::kEthernet, wired2), Adapter(T::kEthernet, wired)},
       "02-00-00-00-00-02"},
      {"wired card before an earlier bridge",
       {Adapter(T::kEthernet, wired2, /*is_virtual=*/true), Adapter(T::kEthernet, wired)},
       "00-1a-2b-c3-d4-e5"},
      {"virtual when there is no card",
       {Adapter(T::kWireless, wifi), Adapter(T::kEthernet, wired2, /*is_virtual=*/true)},
       "02-00-00-00-00-02"},
      {"short address skipped",
       {Adapter(T::kEthernet, {1, 2, 3}), Adapter(T::kEthernet, wired)},
       "00-1a-2b-c3-d4-e5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirstEthernetMac(c.adapters), c.expected) << c.what;
}

TEST(DeviceFactsTest, TimeTextHasTheCtimeForm) {
  // Months count from 0, so 5 is June.
  std::tm time = {};
  time.tm_year = 1993 - 1900;
  time.tm_mon = 5;
  time.tm_mday = 30;
  time.tm_wday = 3;
  time.tm_hour = 21;
  time.tm_min = 49;
  time.tm_sec = 8;
  EXPECT_EQ(FormatCtimeText(time), "Wed Jun 30 21:49:08 1993\n");
  // Single-digit days are padded with a space, not a zero.
  time.tm_mday = 5;
  // The weekday is set by hand and only has to be echoed. Minutes, seconds and year carry over
  // from the first check.
  time.tm_wday = 6;
  time.tm_mon = 0;
  time.tm_hour = 7;
  EXPECT_EQ(FormatCtimeText(time), "Sat Jan  5 07:49:08 1993\n");
}

TEST(DeviceFactsTest, CollectedFactsHaveTheirForms) {
  DeviceFacts facts = CollectDeviceFacts();
  // 24 characters and the line feed. This must stop the test on failure, because back() on an
  // empty string is undefined.
  ASSERT_EQ(facts.t_when.size(), 25u);
  EXPECT_EQ(facts.t_when.back(), '\n');
  EXPECT_GE(facts.cpu_num, 1);
  // Also holds for an unknown clock, which is reported as 0.
  EXPECT_EQ(facts.cpu_hz % 100, 0u);
  // Needs a machine with at least 384 MB, since less rounds down to 0.
  EXPECT_GT(facts.ram, 0u);
  EXPECT_EQ(facts.ram % 512, 0u);
  EXPECT_TRUE(facts.os_info.ends_with("-Bit ")) << facts.os_info;
  // A machine without an Ethernet adapter is allowed. Otherwise six pairs of digits and five
  // dashes make 17 characters.
  if (!facts.mac.empty()) {
    EXPECT_EQ(facts.mac.size(), 17u) << facts.mac;
  }
}

}  // namespace
}  // namespace qv_post_log
