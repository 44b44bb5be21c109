/*
 * Probes one URL in two stages: DNS answers for its host are gathered first, then the URL is
 * fetched with libcurl and judged by result code, HTTP status and, on success, content. Each stage
 * fills the same result, so a failed fetch still carries the DNS findings, the timing and the
 * status. The body is kept only up to a cap, and the fingerprint and content test work on that
 * kept part.
 */
#include "networkcheck/enhanced_prober.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>

#include "base/strings/string_util.h"
#include "net/curl_util.h"
#include "networkcheck/hijack_detection.h"
#include "networkcheck/url_list.h"

namespace networkcheck {

namespace {

// A patch list is a few kilobytes; this keeps enough of a larger body for
// the content test and fingerprint without holding a whole patch in memory.
constexpr size_t kMaxKeptBody = 307200;
// A sixth redirect makes libcurl fail with code 47, which the report shows as "错误码: 47".
constexpr long kMaxRedirects = 5;
constexpr char kUserAgent[] = "NetworkChecker/1.0 (Hijack Detection)";

// Stores what still fits but reports the whole chunk as taken, because libcurl aborts with error
// 23 on any other count. With 307000 bytes kept, a chunk of 1000 adds 200 and returns 1000.
size_t KeepBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  const size_t bytes = size * count;
  if (body->size() < kMaxKeptBody)
    body->append(data, std::min(bytes, kMaxKeptBody - body->size()));
  return bytes;
}

}  // namespace

std::string CurlErrorText(int code) {
  switch (code) {
    case 0:
      return "成功";
    case 1:
      return "不支持的协议";
    case 5:
      return "无法解析代理服务器";
    case 6:
      return "DNS解析失败";
    case 7:
      return "无法连接到服务器";
    case 23:
      return "写入回调中止(数据截断)";
    case 28:
      return "操作超时";
    case 35:
      return "SSL连接错误";
    case 55:
      return "发送数据失败";
    case 56:
      return "接收数据失败";
    case 58:
      return "SSL证书问题";
    case 59:
      return "SSL加密算法问题";
    case 60:
      return "SSL证书验证失败";
    default:
      return "错误码: " + std::to_string(code);
  }
}

// Hashes just the bytes given; for a probe that is at most the first 307200 of the body. The 16
// digest bytes become 32 hex digits.
std::string ContentFingerprint(std::string_view body) {
  if (body.empty())
    return {};
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(body.data(), body.size(), digest, &length, EVP_md5(), nullptr) != 1)
    return {};
  std::string hex;
  for (unsigned int i = 0; i < length; ++i)
    hex += base::StringPrintf("%02x", digest[i]);
  return hex;
}

UrlCheckResult ProbeUrlEnhanced(const std::string& url, const EnhancedProbeOptions& options) {
  UrlCheckResult result;
  result.url = url;
  const std::string host = HostOfUrl(url);
  if (!host.empty()) {
    result.resolved_ip = ResolveHostIpv4(host);
    // Done before the fetch, so these answers are present even when the connection fails.
    if (options.hijack_detection) {
      GatherAlternateDnsAnswers(host, result.resolved_ip, options.dns_servers,
                                options.timeout_seconds, &result);
    }
  }

  net::CurlEasy curl;
  if (!curl || !net::ApplyTransportRules(curl.get())) {
    result.error_message = "curl_easy_init failed";
    return result;
  }
  std::string body;
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &KeepBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  // Limits the whole transfer, redirects included, while the next option limits connecting alone.
  // libcurl reads 0 here as no limit, so callers should pass a positive number.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(options.timeout_seconds));
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options.timeout_seconds));
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);

  // The steady clock is immune to changes of the system time. The DNS comparison above is not part
  // of the measured time.
  const auto start = std::chrono::steady_clock::now();
  const CURLcode code = curl_easy_perform(handle);
  result.response_time_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
  // Stays 0 when no HTTP response arrived; after redirects it is the status of the last response.
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  result.http_status = static_cast<int32_t>(status);
  curl_off_t downloaded = 0;
  curl_easy_getinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &downloaded);
  // Counts all downloaded bytes, also those beyond the kept part, and is clamped to fit the 32-bit
  // field.
  result.data_size = static_cast<int32_t>(std::min<curl_off_t>(downloaded, INT32_MAX));

  // The transfer error is checked before the status, since a transfer can break off after a 200
  // has arrived.
  if (code != CURLE_OK) {
    result.error_message = "[Enhanced Check] " + CurlErrorText(code);
    return result;
  }
  if (status < 200 || status > 299) {
    result.error_message = "[Enhanced Check] HTTP状态码异常: " + std::to_string(status);
    return result;
  }
  result.success = true;
  // An empty body with a 2xx status is still a success, just without fingerprint or content test.
  if (options.hijack_detection && !body.empty()) {
    result.content_md5 = ContentFingerprint(body);
    ApplyTransparentHijackTest(body, options.maker_domain, &result);
  }
  return result;
}

}  // namespace networkcheck
