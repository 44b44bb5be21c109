// How the Linux system facts (system_info_linux.cc) read the system's own
// texts: os-release, /proc/cpuinfo, the NVIDIA driver's version file, the
// PCI id list, the DRM class tree and the kernel's link types. Pure
// functions that take their input as arguments, so they can be checked
// with any text. Internal to platform/linux/ and its tests.
#ifndef PLATFORM_LINUX_SYSTEM_FACTS_PARSERS_H_
#define PLATFORM_LINUX_SYSTEM_FACTS_PARSERS_H_

#include <cstdint>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"

namespace platform {

// `link_type` is the ARP hardware type the kernel reports (1 = Ethernet,
// 772 = loopback); `has_wireless_entry` tells whether the adapter's sysfs
// directory marks it as wireless.
NetworkAdapterType ClassifyNetworkAdapter(int link_type, bool has_wireless_entry);

// The display name an os-release file gives: PRETTY_NAME, else NAME and
// VERSION, else NAME; empty when the text has none of them. Values may be
// quoted as in a shell assignment.
std::string ParseOsReleaseName(std::string_view os_release_text);

// The brand from a /proc/cpuinfo text: the first "model name" line, else the
// first "Processor", "cpu model" or "Hardware" line; empty when none.
std::string ParseCpuinfoBrand(std::string_view cpuinfo_text);

// The first "cpu MHz" value of a /proc/cpuinfo text, truncated; 0 when none.
unsigned ParseCpuinfoMhz(std::string_view cpuinfo_text);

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

// The version number from the text of /proc/driver/nvidia/version; empty
// when the text carries none.
std::string ParseNvidiaDriverVersion(std::string_view version_file_text);

}  // namespace platform

#endif  // PLATFORM_LINUX_SYSTEM_FACTS_PARSERS_H_
