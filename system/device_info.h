// The device information the launcher shows the player (and support staff
// ask for): the primary network adapter's hardware address and the public
// IPv4 address, as "AA:BB:CC:DD:EE:FF/203.0.113.7/3". A part that cannot be
// found is empty, so the text is at least "//3".
//
// GetPublicIp and the first GetDeviceInfo block their caller for up to about
// 1.5 s (the public-address lookup). The cache has a lock, but the launcher
// uses it from its UI thread only.
#ifndef SYSTEM_DEVICE_INFO_H_
#define SYSTEM_DEVICE_INFO_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_info.h"

// The machine's public IPv4 address in dotted form, asked of the deployment's
// public-address service ("http://<public_ip_host>/"); empty when the service
// cannot be reached in time or answers anything else.
std::u16string GetPublicIp();

// The address in a public-address answer: the first 63 bytes (up to a NUL),
// trimmed of " \t\r\n" on both ends, when that is 1 to 15 characters of
// digits and dots with exactly three dots; else empty.
std::string ParsePublicIpAnswer(std::string_view body);

// The adapter whose address identifies the machine: among Ethernet and
// wireless adapters with a hardware address, in the system's order, the first
// with an IPv4 address other than "0.0.0.0"; when none has one, the first of
// them; none when there are none.
std::optional<platform::NetworkAdapter> FindPrimaryAdapter(
    const std::vector<platform::NetworkAdapter>& adapters);
// The same over the system's adapters (or the list set for testing).
std::optional<platform::NetworkAdapter> FindPrimaryAdapter();

// "AA:BB:CC:DD:EE:FF" + "/" + public_ip + "/3"; the address part is empty
// without an adapter or with a hardware address shorter than 6 bytes.
std::u16string FormatDeviceInfo(const std::optional<platform::NetworkAdapter>& adapter,
                                std::u16string_view public_ip);

// The device information, computed on first use and cached for the run.
std::u16string GetDeviceInfo();
// Computes it again (the network may have changed).
void RefreshDeviceInfo();

// Tests: the adapter list FindPrimaryAdapter() sees; nullopt for the
// system's. Also clears the cache.
void SetNetworkAdaptersForTesting(std::optional<std::vector<platform::NetworkAdapter>> adapters);

#endif  // SYSTEM_DEVICE_INFO_H_
