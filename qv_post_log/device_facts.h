// DeviceFacts: the facts about the player's machine that every telemetry
// event carries, in the form the event gives them (texts and rounded
// numbers). Collected afresh for every event, on the thread that sends it.
//
// The Format*/FirstEthernetMac/RewriteDisplayName functions are the pure
// rules that turn the system facts of platform/system_info.h into the
// event's values.
#ifndef QV_POST_LOG_DEVICE_FACTS_H_
#define QV_POST_LOG_DEVICE_FACTS_H_

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"

namespace qv_post_log {

struct DeviceFacts {
  std::string t_when;    // local time in the classic ctime form, with its line feed
  std::string mac;       // first Ethernet adapter, "00-1a-2b-3c-4d-5e"; empty when none
  std::string os_info;   // "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 64-Bit "
  std::string cpu_info;  // processor brand, leading blanks kept
  unsigned cpu_hz = 0;   // MHz, to the nearest hundred
  int cpu_num = 0;       // logical processors
  uint64_t ram = 0;      // MB, rounded as RoundMemoryMb does
  std::string gpu_info;  // first display adapter, rewritten; empty when none
};

// Reads every fact from the system now. Facts the system will not tell are
// empty or 0; collecting never fails as a whole.
DeviceFacts CollectDeviceFacts();

// "Wed Jun 30 21:49:08 1993\n": English weekday and month, the day padded
// with a space to two characters, 24 characters and a line feed, as ctime()
// writes it (but independent of the process's locale).
std::string FormatCtimeText(const std::tm& local_time);

// The address of the first Ethernet adapter (wireless and other kinds are
// skipped; virtual ones only when there is no other), its first six bytes as
// lower-case hexadecimal joined by dashes; empty when there is none.
std::string FirstEthernetMac(const std::vector<platform::NetworkAdapter>& adapters);

// The display adapter's description as events carry it: blanks dropped, every
// '@' and '-' turned into '+', other characters kept; then "+" and the NVIDIA
// driver version when one is given.
//   ("Acme Video-Card 2", "")      -> "AcmeVideo+Card2"
//   ("Acme Video-Card 2", "45628") -> "AcmeVideo+Card2+45628"
std::string RewriteDisplayName(std::string_view description,
                               std::string_view nvidia_driver_version);

}  // namespace qv_post_log

#endif  // QV_POST_LOG_DEVICE_FACTS_H_
