/*
 * Runs one blocking transfer on a libcurl handle that lives for the call, while AppendBody
 * collects the body in a local string. The transfer result, the HTTP status and, with gunzip, the
 * gzip stream are checked in that order; a failure of any of them is logged and gives an empty
 * string.
 */
#include "utils/http_get_text.h"

#include <cstring>

#include "base/logging.h"
#include "net/curl_util.h"
#include "net/gzip_body.h"

namespace {

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t bytes = size * count;
  // An exception must not unwind through libcurl's C frames; the short count makes
  // curl_easy_perform report a write error instead.
  try {
    body->append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;  // aborts the transfer
  }
  return bytes;
}

}  // namespace

std::string HttpGetText(const std::string& url, bool gunzip) {
  net::CurlEasy curl;
  if (!curl || !net::ApplyTransportRules(curl.get()))
    return std::string();
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK) {
    LOG(WARNING) << "HttpGetText " << url << " failed: " << curl_easy_strerror(rc);
    return std::string();
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    LOG(WARNING) << "HttpGetText " << url << " answered " << status;
    return std::string();
  }
  if (gunzip) {
    std::string text, error;
    if (net::GunzipBody(body, &text, &error) != net::GunzipResult::kOk) {
      LOG(WARNING) << "HttpGetText " << url << ": not a complete gzip stream " << error;
      return std::string();
    }
    return text;
  }
  body.resize(std::strlen(body.c_str()));
  return body;
}
