#include "ferrow/src/http_helper.h"

#include <cstdio>
#include <cstring>

#include "net/curl_util.h"
#include "net/gzip_body.h"

namespace ferrow {

namespace {

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t bytes = size * count;
  try {
    body->append(data, bytes);
  } catch (const std::bad_alloc&) {
    std::fputs("not enough memory (realloc returned NULL)\n", stderr);
    return 0;
  }
  return bytes;
}

}  // namespace

std::string HttpGet(const std::string& url, bool gzip) {
  net::CurlEasy curl;
  if (!curl || !net::ApplyTransportRules(curl.get()))
    return std::string();
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK) {
    std::fprintf(stderr, "curl_easy_perform() failed: %s %s\n", url.c_str(), curl_easy_strerror(rc));
    return std::string();
  }
  if (!gzip) {
    body.resize(std::strlen(body.c_str()));
    return body;
  }
  std::string text, error;
  switch (net::GunzipBody(body, &text, &error)) {
    case net::GunzipResult::kOk:
      return text;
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
