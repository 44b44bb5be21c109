/*
 * Turns the platform's adapter records into the rows of the report, skipping loopback and adapters
 * without a usable IPv4 address. GetAdapterList only supplies the live system list and product
 * lookup to AdapterListFrom, which does the work and can run on any given list.
 */
#include "networkcheck/adapter_list.h"

#include "base/strings/string_util.h"

namespace networkcheck {

std::string FormatMac(const std::vector<uint8_t>& hardware_address) {
  if (hardware_address.size() != 6)
    return {};
  const std::vector<uint8_t>& a = hardware_address;
  return base::StringPrintf("%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
}

std::vector<AdapterInfo> AdapterListFrom(
    const std::vector<platform::NetworkAdapter>& adapters,
    std::string (*product_name)(const std::string& interface_name)) {
  std::vector<AdapterInfo> list;
  for (const platform::NetworkAdapter& adapter : adapters) {
    if (adapter.type == platform::NetworkAdapterType::kLoopback)
      continue;
    if (adapter.ipv4_address.empty() || adapter.ipv4_address == "0.0.0.0")
      continue;
    AdapterInfo info;
    // An address that is not 6 bytes long leaves the MAC empty, but the adapter is still listed.
    info.mac = FormatMac(adapter.hardware_address);
    info.ip = adapter.ipv4_address;
    info.name = adapter.name;
    // The lookup may be null; an empty product leaves the bare interface name.
    std::string product = product_name ? product_name(adapter.name) : std::string();
    if (!product.empty())
      info.name += " (" + product + ")";
    list.push_back(std::move(info));
  }
  return list;
}

std::vector<AdapterInfo> GetAdapterList() {
  return AdapterListFrom(platform::GetNetworkAdapters(), &platform::GetNetworkDeviceProductName);
}

}  // namespace networkcheck
