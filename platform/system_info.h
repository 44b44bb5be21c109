// System facts: what this machine is made of (network adapters, operating
// system, processor, memory, display adapters). Telemetry events, the device
// information line and the diagnostics tool all read them here, so every
// report describes the machine the same way.
//
// Every Get* function reads the system afresh, may be called on any thread,
// blocks only for a few small file reads, and answers empty or 0 for a fact
// the system will not tell. The Parse*/Round*/Describe* functions are pure:
// they turn the system's raw texts into facts, and take their input as
// arguments so they can be checked with any text.
//
//   for (const platform::NetworkAdapter& adapter : platform::GetNetworkAdapters())
//     if (adapter.type == platform::NetworkAdapterType::kEthernet) ...
#ifndef PLATFORM_SYSTEM_INFO_H_
#define PLATFORM_SYSTEM_INFO_H_

#include <cstdint>
#include <filesystem>
#include <istream>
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

// `link_type` is the ARP hardware type the kernel reports (1 = Ethernet,
// 772 = loopback); `has_wireless_entry` tells whether the adapter's sysfs
// directory marks it as wireless.
NetworkAdapterType ClassifyNetworkAdapter(int link_type, bool has_wireless_entry);

// ---- Operating system -------------------------------------------------------

struct OsFacts {
  // The distribution's name from os-release ("Debian GNU/Linux 12 (bookworm)");
  // the kernel's name ("Linux") when there is no os-release file.
  std::string distribution;
  std::string kernel_release;  // "6.1.0-18-amd64"
  std::string machine;         // "x86_64"
};

OsFacts GetOsFacts();

// The display name an os-release file gives: PRETTY_NAME, else NAME and
// VERSION, else NAME; empty when the text has none of them. Values may be
// quoted as in a shell assignment.
std::string ParseOsReleaseName(std::string_view os_release_text);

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

// The brand from a /proc/cpuinfo text: the first "model name" line, else the
// first "Processor", "cpu model" or "Hardware" line; empty when none.
std::string ParseCpuinfoBrand(std::string_view cpuinfo_text);

// The processor's clock in MHz, unrounded; 0 when unknown. The nominal
// (base) frequency when the kernel publishes it, else the first processor's
// "cpu MHz", else its highest frequency.
unsigned GetCpuClockMhz();

// The first "cpu MHz" value of a /proc/cpuinfo text, truncated; 0 when none.
unsigned ParseCpuinfoMhz(std::string_view cpuinfo_text);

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

// The same from a given DRM class directory and PCI id list file (an empty
// or missing file names nothing).
std::vector<DisplayAdapter> ReadDisplayAdapters(const std::filesystem::path& drm_class_dir,
                                                const std::filesystem::path& pci_ids_file);

// Looks a device up in a pci.ids text: "Vendor Device", where the device part
// is the marketing name in brackets when the list gives one
// ("GP107 [GeForce GTX 1050 Ti]" -> "GeForce GTX 1050 Ti"), and
// "Vendor Device 1c82" when only the vendor is listed. Empty when the vendor
// is not listed.
std::string LookUpPciDeviceName(std::istream& pci_ids, uint16_t vendor_id, uint16_t device_id);

// The NVIDIA display driver's version ("535.104.05") from
// /proc/driver/nvidia/version; empty when no NVIDIA driver is loaded.
std::string GetNvidiaDriverVersion();

// The version number from the text of /proc/driver/nvidia/version; empty
// when the text carries none.
std::string ParseNvidiaDriverVersion(std::string_view version_file_text);

}  // namespace platform

#endif  // PLATFORM_SYSTEM_INFO_H_
