// A body any server (or whoever sits in between) may send, checked against
// a URL: the verdict must not depend on anything past the body, and a
// failed verdict must always carry its reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "networkcheck/hijack_detection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // First line: the URL; the rest: the body.
  size_t newline = input.find('\n');
  std::string_view url = newline == std::string_view::npos ? input : input.substr(0, newline);
  std::string_view body =
      newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  const bool pass = networkcheck::ValidateContent(body, url, "ardune.example");
  if (body.empty() && pass)
    std::abort();
  networkcheck::UrlCheckResult result;
  result.url = std::string(url);
  result.success = true;
  result.http_status = 200;
  networkcheck::ApplyTransparentHijackTest(body, "ardune.example", &result);
  if (result.transparent_hijack == pass || result.transparent_hijack_reason.empty() != pass)
    std::abort();
  return 0;
}
