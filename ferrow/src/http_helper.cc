#include "ferrow/src/http_helper.h"

#include <cstdio>
#include <cstring>

#include "net/capped_body.h"
#include "net/curl_util.h"
#include "net/gzip_body.h"

namespace ferrow {

namespace {

// The largest list of a full game's files runs to a few megabytes; a body
// or a decoded text beyond this is refused rather than held in memory.
constexpr size_t kMaxListBytes = size_t{64} << 20;

}  // namespace

std::string HttpGet(const std::string& url, bool gzip) {
  net::CurlEasy curl;
  if (!curl || !net::ApplyTransportRules(curl.get()))
    return std::string();
  net::CappedBody capped(kMaxListBytes);
  capped.AttachTo(curl.get());
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  CURLcode rc = curl_easy_perform(curl.get());
  if (capped.too_large()) {
    std::fprintf(stderr, "body larger than %zu bytes, refused: %s\n", kMaxListBytes, url.c_str());
    return std::string();
  }
  if (rc != CURLE_OK) {
    std::fprintf(stderr, "curl_easy_perform() failed: %s %s\n", url.c_str(), curl_easy_strerror(rc));
    return std::string();
  }
  std::string& body = capped.data();
  if (!gzip) {
    body.resize(std::strlen(body.c_str()));
    return std::move(body);
  }
  std::string text, error;
  switch (net::GunzipBody(body, kMaxListBytes, &text, &error)) {
    case net::GunzipResult::kOk:
      return text;
    case net::GunzipResult::kTooLarge:
      std::fprintf(stderr, "inflate failed: text larger than %zu bytes, refused: %s\n",
                   kMaxListBytes, url.c_str());
      break;
    case net::GunzipResult::kInitFailed:
      std::fputs("inflateInit2 failed\n", stderr);
      break;
    case net::GunzipResult::kInflateFailed:
      std::fprintf(stderr, "inflate failed: %s\n", error.c_str());
      break;
  }
  return std::string();
}

}  // namespace ferrow
