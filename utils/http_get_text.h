// The launcher's blocking HTTP(S) GET for small text documents (patch lists).
#ifndef UTILS_HTTP_GET_TEXT_H_
#define UTILS_HTTP_GET_TEXT_H_

#include <string>
#include <string_view>

// The response body, empty on any failure: transport errors, an HTTP error
// status (400 and up), or, with `gunzip`, a body that is not one complete
// gzip stream. A plain body ends at its first NUL byte. Peers are verified
// and stalled transfers aborted (net/curl_util.h).
std::string HttpGetText(const std::string& url, bool gunzip);

#endif  // UTILS_HTTP_GET_TEXT_H_
