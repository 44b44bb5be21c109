// The launcher's blocking HTTP(S) GET for small text documents (patch lists).
#ifndef INSTALL_HTTP_GET_TEXT_H_
#define INSTALL_HTTP_GET_TEXT_H_

#include <cstddef>
#include <string>

// The response body, empty on any failure: transport errors, an HTTP error
// status (400 and up), a body or, with `gunzip`, a decoded text longer than
// `max_bytes`, or, with `gunzip`, a body that is not one complete gzip
// stream. A plain body ends at its first NUL byte. Peers are verified, and
// the request is bounded in time (net/curl_util.h): the UI thread may wait
// on it.
std::string HttpGetText(const std::string& url, bool gunzip, size_t max_bytes);

#endif  // INSTALL_HTTP_GET_TEXT_H_
