// System facts: what this machine is made of (network adapters, operating
// system, processor, memory, display adapters). Telemetry events, the device
// information line and the diagnostics tool all read them here, so every
// report describes the machine the same way.
//
// Every Get* function reads the system afresh, may be called on any thread,
// blocks only for a few small file reads, and answers empty or 0 for a fact
// the system will not tell. The Round*/Describe* functions are pure rules
// every system shares. How the system's own texts are read (os-release,
// /proc/cpuinfo, pci.ids, ...) is the implementation's business
// (platform/linux/system_info_linux.cc, its parsers in
// platform/linux/system_facts_parsers.h).
//
//   for (const platform::NetworkAdapter& adapter : platform::GetNetworkAdapters())
//     if (adapter.type == platform::NetworkAdapterType::kEthernet) ...
#ifndef PLATFORM_SYSTEM_INFO_H_
#define PLATFORM_SYSTEM_INFO_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Network adapters -------------------------------------------------------

enum class NetworkAdapterType {
  kEthernet,  // wired Ethernet, including virtual Ethernet (bridges, veth)
  kWireless,  // Wi-Fi; link-layer Ethernet framing, but reported apart
  kLoopback,
  kOther,  // tunnels, PPP, InfiniBand, ...
};

struct NetworkAdapter {
  std::string name;  // interface name, "eth0"
  NetworkAdapterType type = NetworkAdapterType::kOther;
  // As long as the system reports it (6 bytes for Ethernet and Wi-Fi, other
  // lengths for other link types); empty when the adapter has none.
  std::vector<uint8_t> hardware_address;
  // The first IPv4 address, dotted ("192.168.1.20"); empty when none.
  std::string ipv4_address;
  bool is_up = false;
  // No hardware behind it (bridges, veth pairs, tunnels).
  bool is_virtual = false;
};

// All adapters in the system's order (by interface index), loopback included.
std::vector<NetworkAdapter> GetNetworkAdapters();

// The product name of the device behind a network interface ("Intel
// Corporation Ethernet Connection I219-V" from the PCI id list, or a USB
// adapter's own name); empty for virtual interfaces and unknown devices.
std::string GetNetworkDeviceProductName(const std::string& interface_name);

// ---- Operating system -------------------------------------------------------

struct OsFacts {
  // The distribution's name from os-release ("Debian GNU/Linux 12 (bookworm)");
  // the kernel's name ("Linux") when there is no os-release file.
  std::string distribution;
  std::string kernel_release;  // "6.1.0-18-amd64"
  std::string machine;         // "x86_64"
};

OsFacts GetOsFacts();

// True for the machine names of 64-bit architectures ("x86_64", "aarch64").
bool IsMachine64Bit(std::string_view machine);

// The one-line description reports carry, built from parts that each end
// with a space: distribution, kernel release, then "64-Bit " or "32-Bit ".
// Example: "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 64-Bit ".
std::string DescribeOperatingSystem(const OsFacts& os);

// ---- Processor --------------------------------------------------------------

// The processor's brand text: the CPUID brand string on x86 (leading blanks
// kept, as the processor reports them), the model line of /proc/cpuinfo
// elsewhere; empty when unknown.
std::string GetCpuBrand();

// The processor's clock in MHz, unrounded; 0 when unknown. The nominal
// (base) frequency when the kernel publishes it, else the first processor's
// "cpu MHz", else its highest frequency.
unsigned GetCpuClockMhz();

// The clock to the nearest hundred MHz, halves up: 2592 -> 2600, 2549 -> 2500.
unsigned RoundClockMhz(unsigned mhz);

// Logical processors online; at least 1.
int GetLogicalProcessorCount();

// ---- Text encoding ----------------------------------------------------------

// Whether the user's locale (LC_ALL, LC_CTYPE or LANG from the environment)
// encodes text as UTF-8. False for the C locale and for a locale the system
// does not have.
bool IsUserLocaleUtf8();

// ---- Memory -----------------------------------------------------------------

// Total physical memory in MB (bytes / 2^20); 0 when unknown.
uint64_t GetPhysicalMemoryMb();

// Memory as reports give it: (MB + 128) with the low 9 bits cleared, so that
// the odd totals machines report land on a familiar size: 8072 -> 8192,
// 3900 -> 3584.
uint64_t RoundMemoryMb(uint64_t mb);

// ---- Display adapters -------------------------------------------------------

struct DisplayAdapter {
  // "NVIDIA Corporation GeForce GTX 1050 Ti" when the PCI id list names the
  // device; else the kernel driver's name ("i915"); else the PCI ids
  // ("10de:1c82"); else the DRM card's name.
  std::string description;
  std::string driver;      // kernel driver, empty when unknown
  uint16_t vendor_id = 0;  // PCI ids, 0 when not a PCI device
  uint16_t device_id = 0;
};

// The display adapters the kernel drives (/sys/class/drm "cardN"), in card
// order, named from the system's PCI id list when one is installed.
std::vector<DisplayAdapter> GetDisplayAdapters();

// The NVIDIA display driver's version ("535.104.05") from
// /proc/driver/nvidia/version; empty when no NVIDIA driver is loaded.
std::string GetNvidiaDriverVersion();

}  // namespace platform

#endif  // PLATFORM_SYSTEM_INFO_H_
