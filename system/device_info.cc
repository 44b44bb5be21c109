/*
 * Builds the "hardware address/public address/3" text and caches it for the process. The first
 * part comes from an adapter list, either the system's or one injected by tests; the second from a
 * plain HTTP request bounded in time and size, whose body must look like a dotted IPv4 address.
 * Either part falls back to empty, so formatting still yields a text. The cached text, its flag
 * and the injected list share one mutex, which is not held during the network request.
 */
#include "system/device_info.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/strings/string_util.h"
#include "base/strings/utf_string_conversions.h"
#include "net/curl_util.h"
#include "platform/deployment.h"

namespace {

// The service answers with a few bytes; anything past this is not an address.
constexpr size_t kMaxAnswerBytes = 63;
// Name resolution and connection get 500 ms each, sending 200 ms and
// receiving 300 ms: a lookup never holds the caller much past 1.5 s.
constexpr long kConnectTimeoutMs = 500 + 500;
// libcurl counts this from the start of the transfer, so it contains the connect timeout instead
// of adding to it: 1500 ms in all, not 2500.
constexpr long kTotalTimeoutMs = 500 + 500 + 200 + 300;
constexpr char kUserAgent[] = "QVGame/1.0";

struct DeviceInfoState {
  std::mutex mutex;
  bool computed = false;
  std::u16string text;
  // Unset means the system is asked; a set but empty list stands for a machine without adapters.
  std::optional<std::vector<platform::NetworkAdapter>> adapters_for_testing;
};

DeviceInfoState& State() {
  // Never freed, so no destructor at exit can pull the mutex away from a late caller.
  static auto* state = new DeviceInfoState;
  return *state;
}

// libcurl may call this several times for one answer, and a return value other than the bytes
// offered aborts the transfer with CURLE_WRITE_ERROR. With 60 bytes held and 10 arriving, 3 are
// kept and 0 is returned. The size never passes 63, so `room` cannot wrap below zero.
size_t CollectAnswer(char* data, size_t size, size_t count, void* user) {
  auto* answer = static_cast<std::string*>(user);
  size_t bytes = size * count;
  size_t room = kMaxAnswerBytes - answer->size();
  answer->append(data, std::min(bytes, room));
  // Stop the transfer once the buffer is full: the rest is never read.
  return bytes <= room ? bytes : 0;
}

bool IsConsidered(const platform::NetworkAdapter& adapter) {
  return !adapter.hardware_address.empty() &&
         (adapter.type == platform::NetworkAdapterType::kEthernet ||
          adapter.type == platform::NetworkAdapterType::kWireless);
}

std::u16string ComputeDeviceInfo() {
  return FormatDeviceInfo(FindPrimaryAdapter(), GetPublicIp());
}

}  // namespace

std::string ParsePublicIpAnswer(std::string_view body) {
  body = body.substr(0, kMaxAnswerBytes);
  body = body.substr(0, body.find('\0'));
  const std::string_view text = base::TrimString(body, " \t\r\n");
  if (text.empty())
    return {};
  if (text.size() > 15)
    return {};
  size_t dots = 0;
  for (char c : text) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return {};
  }
  return dots == 3 ? std::string(text) : std::string();
}

std::u16string GetPublicIp() {
  const std::string& host = platform::GetDeployment().public_ip_host;
  if (host.empty())
    return {};
  net::CurlEasy curl;
  if (!curl || !net::ApplyRequestRules(curl.get()))
    return {};
  const std::string url = "http://" + host + "/";
  std::string answer;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, CollectAnswer);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
  CURLcode result = curl_easy_perform(handle);
  // A write error with a full buffer is the stop CollectAnswer asked for, so the 63 bytes kept are
  // still parsed. After any other failure, a timeout included, even a partly received body is
  // dropped.
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && answer.size() == kMaxAnswerBytes))
    return {};
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  // An error page is not an answer, whatever its body says.
  if (status < 200 || status >= 300)
    return {};
  return base::UTF8ToUTF16(ParsePublicIpAnswer(answer));
}

std::optional<platform::NetworkAdapter> FindPrimaryAdapter(
    const std::vector<platform::NetworkAdapter>& adapters) {
  const platform::NetworkAdapter* first = nullptr;
  for (const platform::NetworkAdapter& adapter : adapters) {
    if (!IsConsidered(adapter))
      continue;
    if (!first)
      first = &adapter;
    if (!adapter.ipv4_address.empty() && adapter.ipv4_address != "0.0.0.0")
      return adapter;
  }
  if (first)
    return *first;
  return std::nullopt;
}

std::optional<platform::NetworkAdapter> FindPrimaryAdapter() {
  std::optional<std::vector<platform::NetworkAdapter>> injected;
  {
    DeviceInfoState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    injected = state.adapters_for_testing;
  }
  return FindPrimaryAdapter(injected ? *injected : platform::GetNetworkAdapters());
}

std::u16string FormatDeviceInfo(const std::optional<platform::NetworkAdapter>& adapter,
                                std::u16string_view public_ip) {
  std::u16string text;
  if (adapter && adapter->hardware_address.size() >= 6) {
    const std::vector<uint8_t>& a = adapter->hardware_address;
    // Six pairs of digits, five colons and the terminator: 12 + 5 + 1 = 18.
    char mac[18];
    std::snprintf(mac, sizeof(mac), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4],
                  a[5]);
    text = base::UTF8ToUTF16(mac);
  }
  text += u"/";
  text += public_ip;
  text += u"/3";
  return text;
}

std::u16string GetDeviceInfo() {
  DeviceInfoState& state = State();
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.computed)
      return state.text;
  }
  // Computed outside the lock: the lookup takes up to 1.5 s.
  std::u16string text = ComputeDeviceInfo();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Another caller may have finished while this one computed; the stored text then wins, so both
  // return the same one.
  if (!state.computed) {
    state.text = std::move(text);
    state.computed = true;
  }
  return state.text;
}

void RefreshDeviceInfo() {
  std::u16string text = ComputeDeviceInfo();
  DeviceInfoState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  // Overwrites unconditionally, unlike GetDeviceInfo. Until this point readers still get the
  // previous text, because the flag is not cleared first.
  state.text = std::move(text);
  state.computed = true;
}

void SetNetworkAdaptersForTesting(std::optional<std::vector<platform::NetworkAdapter>> adapters) {
  DeviceInfoState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.adapters_for_testing = std::move(adapters);
  state.computed = false;
  state.text.clear();
}
