// The network adapters a report lists: those with an IPv4 address, in the
// system's order. Loopback is left out, as the players' own systems leave it
// out of their adapter lists.
//
// Runs on the tool's only thread; reads the system afresh on every call.
#ifndef NETWORKCHECK_ADAPTER_LIST_H_
#define NETWORKCHECK_ADAPTER_LIST_H_

#include <string>
#include <vector>

#include "networkcheck/network_check_types.h"
#include "platform/system_info.h"

namespace networkcheck {

// The adapters of this machine.
std::vector<AdapterInfo> GetAdapterList();

// The same from a given system list; `product_name(interface)` names the
// device behind an interface (empty when unknown).
std::vector<AdapterInfo> AdapterListFrom(
    const std::vector<platform::NetworkAdapter>& adapters,
    std::string (*product_name)(const std::string& interface_name));

// "AA:BB:CC:DD:EE:FF" for exactly 6 bytes, else empty.
std::string FormatMac(const std::vector<uint8_t>& hardware_address);

}  // namespace networkcheck

#endif  // NETWORKCHECK_ADAPTER_LIST_H_
