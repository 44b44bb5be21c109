/*
 * Fetches a URL into a string, with max_bytes limiting the body and, separately, the unpacked
 * text. Every failure is returned as an empty string, so callers cannot tell it from an empty
 * answer; most failures are logged.
 */
#include "install/http_get_text.h"

#include <cstring>

#include "base/logging.h"
#include "net/capped_body.h"
#include "net/curl_util.h"
#include "net/gzip_body.h"

std::string HttpGetText(const std::string& url, bool gunzip, size_t max_bytes) {
  net::CurlEasy curl;
  if (!curl || !net::ApplyRequestRules(curl.get()))
    return std::string();
  net::CappedBody body(max_bytes);
  body.AttachTo(curl.get());
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  CURLcode rc = curl_easy_perform(curl.get());
  // Tested before rc, so that an oversized answer is logged as such and not as a transfer error.
  if (body.too_large()) {
    LOG(WARNING) << "HttpGetText " << url << ": the answer is larger than " << max_bytes
                 << " bytes, refused";
    return std::string();
  }
  if (rc != CURLE_OK) {
    LOG(WARNING) << "HttpGetText " << url << " failed: " << curl_easy_strerror(rc);
    return std::string();
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // curl reports success for HTTP error pages too, so the status needs its own check.
  if (status >= 400) {
    LOG(WARNING) << "HttpGetText " << url << " answered " << status;
    return std::string();
  }
  if (gunzip) {
    std::string text, error;
    switch (net::GunzipBody(body.data(), max_bytes, &text, &error)) {
      case net::GunzipResult::kOk:
        return text;
      case net::GunzipResult::kTooLarge:
        LOG(WARNING) << "HttpGetText " << url << ": the text is larger than " << max_bytes
                     << " bytes, refused";
        return std::string();
      case net::GunzipResult::kInitFailed:
      case net::GunzipResult::kInflateFailed:
        LOG(WARNING) << "HttpGetText " << url << ": not a complete gzip stream " << error;
        return std::string();
    }
  }
  std::string& text = body.data();
  // Plain text ends at its first NUL; unpacked text above is returned whole.
  text.resize(std::strlen(text.c_str()));
  // The move is needed because text is a reference, which a plain return would copy.
  return std::move(text);
}
