/*
 * Performs one blocking GET into a size-capped buffer and turns the outcome into a FetchResult.
 * The checks run in a fixed order: the cap, the transfer, the HTTP status and last the decoding,
 * so each step works on what the earlier ones let through. Setup, cap and transfer failures come
 * from Failed and carry status 0, while failures found later keep the status the server sent.
 */
#include "ferrow/src/http_helper.h"

#include <cstdio>
#include <cstring>

#include "net/capped_body.h"
#include "net/curl_util.h"
#include "net/gzip_body.h"
#include "net/retry_budget.h"

namespace ferrow {

namespace {

// The largest list of a full game's files runs to a few megabytes; a body
// or a decoded text beyond this is refused rather than held in memory.
constexpr size_t kMaxListBytes = size_t{64} << 20;

FetchResult Failed(std::string error, bool transient) {
  FetchResult result;
  result.error = std::move(error);
  result.transient = transient;
  return result;
}

}  // namespace

FetchResult HttpFetch(const std::string& url, bool gzip) {
  net::CurlEasy curl;
  if (!curl || !net::ApplyTransportRules(curl.get()))
    return Failed("cannot set up a transfer", true);
  net::CappedBody capped(kMaxListBytes);
  capped.AttachTo(curl.get());
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  CURLcode rc = curl_easy_perform(curl.get());
  // Asked before rc, so that an oversized body is reported as such, and as not transient, whatever
  // code curl gave the transfer.
  if (capped.too_large()) {
    std::fprintf(stderr, "body larger than %zu bytes, refused: %s\n", kMaxListBytes, url.c_str());
    return Failed("body larger than " + std::to_string(kMaxListBytes) + " bytes", false);
  }
  if (rc != CURLE_OK) {
    std::fprintf(stderr, "curl_easy_perform() failed: %s %s\n", url.c_str(),
                 curl_easy_strerror(rc));
    return Failed(curl_easy_strerror(rc), net::RetryBudget::IsTransientCurlError(rc));
  }
  FetchResult result;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &result.status);
  std::string& body = capped.data();
  // The error page is moved as received: it is neither cut at a NUL nor gunzipped, even when gzip
  // was asked for.
  if (result.status >= 400) {
    std::fprintf(stderr, "HTTP %ld: %s\n", result.status, url.c_str());
    result.error = "HTTP " + std::to_string(result.status);
    result.transient = net::RetryBudget::IsTransientHttpStatus(result.status);
    result.body = std::move(body);
    return result;
  }
  if (!gzip) {
    // strlen stops at the first NUL, so the 12 bytes "before\0after" shrink to "before"; a body
    // without one keeps its size.
    body.resize(std::strlen(body.c_str()));
    result.body = std::move(body);
    return result;
  }
  std::string error;
  switch (net::GunzipBody(body, kMaxListBytes, &result.body, &error)) {
    case net::GunzipResult::kOk:
      return result;
    case net::GunzipResult::kTooLarge:
      std::fprintf(stderr, "inflate failed: text larger than %zu bytes, refused: %s\n",
                   kMaxListBytes, url.c_str());
      result.error = "gzip text larger than " + std::to_string(kMaxListBytes) + " bytes";
      break;
    case net::GunzipResult::kInitFailed:
      std::fputs("inflateInit2 failed\n", stderr);
      result.error = "inflateInit2 failed";
      break;
    case net::GunzipResult::kInflateFailed:
      std::fprintf(stderr, "inflate failed: %s\n", error.c_str());
      result.error = error.empty() ? "not a gzip stream" : "not a gzip stream: " + error;
      break;
  }
  // Reached by the decoding failures alone, since kOk returns inside the switch. Clearing drops
  // any partly decoded text; transient keeps its default of false.
  result.body.clear();
  return result;
}

}  // namespace ferrow
