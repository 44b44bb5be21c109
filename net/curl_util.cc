/*
 * Prepares libcurl handles before a caller adds its URL and performs the transfer. Constructing a
 * CurlEasy runs the global set-up first, then creates the handle. ApplyRequestRules builds on
 * ApplyTransportRules and adds the total time bound. Both read the test overrides at the moment
 * they run, so a handle already set up keeps its old bounds.
 */
#include "net/curl_util.h"

#include <atomic>
#include <mutex>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "platform/deployment.h"

namespace net {

namespace {
constexpr long kLowSpeedBytesPerSecond = 1;
constexpr long kLowSpeedSeconds = 60;
constexpr std::chrono::milliseconds kConnectTimeout(10000);
constexpr std::chrono::milliseconds kRequestTimeout(30000);

// Milliseconds; 0 means no override. Atomic because a test may set them on one thread while
// another configures its handle.
std::atomic<long> g_connect_timeout_ms_for_testing{0};
std::atomic<long> g_request_timeout_ms_for_testing{0};

// The result is a long because curl_easy_setopt is variadic and reads its numeric options as long.
long ConnectTimeoutMs() {
  const long for_testing = g_connect_timeout_ms_for_testing.load();
  return for_testing > 0 ? for_testing : static_cast<long>(kConnectTimeout.count());
}

long RequestTimeoutMs() {
  const long for_testing = g_request_timeout_ms_for_testing.load();
  return for_testing > 0 ? for_testing : static_cast<long>(kRequestTimeout.count());
}

}  // namespace

void EnsureCurlInitialized() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

bool ApplyTransportRules(CURL* handle) {
  bool ok = true;
  // A refused option does not stop the others: each failure gets its own log line, and `ok` stays
  // false from the first one on.
  auto set = [&](CURLoption option, auto value, const char* name) {
    CURLcode rc = curl_easy_setopt(handle, option, value);
    if (rc != CURLE_OK) {
      LOG(ERROR) << "curl_easy_setopt(" << name << ") failed: " << curl_easy_strerror(rc);
      ok = false;
    }
  };
  set(CURLOPT_SSL_VERIFYPEER, 1L, "SSL_VERIFYPEER");
  set(CURLOPT_SSL_VERIFYHOST, 2L, "SSL_VERIFYHOST");
  const std::string& ca_file = platform::GetDeployment().ca_file;
  if (!ca_file.empty()) {
    // Replaces only the bundle file: the system's hashed certificate
    // directory (the library's CA path) stays trusted beside it.
    set(CURLOPT_CAINFO, ca_file.c_str(), "CAINFO");
  }
  set(CURLOPT_PROTOCOLS_STR, "http,https", "PROTOCOLS_STR");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https", "REDIR_PROTOCOLS_STR");
  set(CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond, "LOW_SPEED_LIMIT");
  set(CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds, "LOW_SPEED_TIME");
  set(CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs(), "CONNECTTIMEOUT_MS");
  set(CURLOPT_NOSIGNAL, 1L, "NOSIGNAL");
  return ok;
}

bool ApplyRequestRules(CURL* handle) {
  if (!ApplyTransportRules(handle))
    return false;
  // libcurl counts connecting as part of this time, so a connection that takes 9 of its 10 seconds
  // leaves 21 of the 30 for the rest.
  CURLcode rc = curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, RequestTimeoutMs());
  if (rc != CURLE_OK) {
    LOG(ERROR) << "curl_easy_setopt(TIMEOUT_MS) failed: " << curl_easy_strerror(rc);
    return false;
  }
  return true;
}

void SetRequestTimeoutsForTesting(std::chrono::milliseconds connect,
                                  std::chrono::milliseconds request) {
  g_connect_timeout_ms_for_testing = static_cast<long>(connect.count());
  g_request_timeout_ms_for_testing = static_cast<long>(request.count());
}

CurlEasy::CurlEasy() : handle_(nullptr) {
  EnsureCurlInitialized();
  handle_ = curl_easy_init();
  if (!handle_)
    LOG(ERROR) << "curl_easy_init failed";
}

CurlEasy::~CurlEasy() {
  if (handle_)
    curl_easy_cleanup(handle_);
}

bool IsHttpOrHttpsUrl(const std::string& url) {
  std::string lower = base::ToLowerASCII(url.substr(0, 8));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace net
