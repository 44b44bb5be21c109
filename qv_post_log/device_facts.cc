/*
 * Gathers one snapshot of machine facts and puts it into the form events carry. CollectDeviceFacts
 * reads the raw facts from platform/ and passes them through the formatting functions below, which
 * depend only on their arguments. No state is kept between calls.
 */
#include "qv_post_log/device_facts.h"

#include <cstdio>

namespace qv_post_log {

DeviceFacts CollectDeviceFacts() {
  DeviceFacts facts;
  std::time_t now = std::time(nullptr);
  std::tm local_time;
  // If the time cannot be converted, t_when stays empty and the other facts are still collected.
  if (localtime_r(&now, &local_time))
    facts.t_when = FormatCtimeText(local_time);
  facts.mac = FirstEthernetMac(platform::GetNetworkAdapters());
  facts.os_info = platform::DescribeOperatingSystem(platform::GetOsFacts());
  facts.cpu_info = platform::GetCpuBrand();
  facts.cpu_hz = platform::RoundClockMhz(platform::GetCpuClockMhz());
  facts.cpu_num = platform::GetLogicalProcessorCount();
  facts.ram = platform::RoundMemoryMb(platform::GetPhysicalMemoryMb());
  std::vector<platform::DisplayAdapter> displays = platform::GetDisplayAdapters();
  if (!displays.empty())
    facts.gpu_info =
        RewriteDisplayName(displays.front().description, platform::GetNvidiaDriverVersion());
  return facts;
}

std::string FormatCtimeText(const std::tm& local_time) {
  static constexpr char kWeekdays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const char* weekday =
      local_time.tm_wday >= 0 && local_time.tm_wday < 7 ? kWeekdays[local_time.tm_wday] : "???";
  const char* month =
      local_time.tm_mon >= 0 && local_time.tm_mon < 12 ? kMonths[local_time.tm_mon] : "???";
  char text[64];
  // The %3d supplies both the separating blank and the padding: day 5 gives "Jan  5", day 30 gives
  // "Jun 30". tm_year counts from 1900, so 93 prints as 1993.
  std::snprintf(text, sizeof(text), "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", weekday, month,
                local_time.tm_mday, local_time.tm_hour, local_time.tm_min, local_time.tm_sec,
                1900 + local_time.tm_year);
  return text;
}

std::string FirstEthernetMac(const std::vector<platform::NetworkAdapter>& adapters) {
  // Virtual Ethernet devices (bridges, veth pairs, ifb) come and go with
  // containers and usually draw a random address at every boot; the address
  // of a card is what stays with the machine. They count only when the
  // machine has no wired card at all.
  for (bool want_virtual : {false, true}) {
    // Each pass keeps the caller's order, so the first match wins within its kind.
    for (const platform::NetworkAdapter& adapter : adapters) {
      // The size test also guards the reads of a[0] to a[5] below; bytes after the sixth are
      // ignored.
      if (adapter.type != platform::NetworkAdapterType::kEthernet ||
          adapter.is_virtual != want_virtual || adapter.hardware_address.size() < 6) {
        continue;
      }
      const std::vector<uint8_t>& a = adapter.hardware_address;
      char text[32];
      std::snprintf(text, sizeof(text), "%.2x-%.2x-%.2x-%.2x-%.2x-%.2x", a[0], a[1], a[2], a[3],
                    a[4], a[5]);
      return text;
    }
  }
  return {};
}

std::string RewriteDisplayName(std::string_view description,
                               std::string_view nvidia_driver_version) {
  std::string name;
  name.reserve(description.size() + 1 + nvidia_driver_version.size());
  for (char c : description) {
    if (c == ' ')
      continue;
    name += (c == '@' || c == '-') ? '+' : c;
  }
  // Appended after the loop, so the version's own characters are not rewritten. An empty
  // description with a version gives "+" and the version.
  if (!nvidia_driver_version.empty()) {
    name += '+';
    name += nvidia_driver_version;
  }
  return name;
}

}  // namespace qv_post_log
