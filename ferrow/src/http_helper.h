// The worker's blocking HTTP(S) GET for server documents (version lists,
// gzip file lists, bag-version texts). Used on the worker's main thread.
#ifndef FERROW_SRC_HTTP_HELPER_H_
#define FERROW_SRC_HTTP_HELPER_H_

#include <string>

namespace ferrow {

// The response body, whatever the status code (an error page is a body too);
// empty when the transfer failed. With `gzip`, the body is decoded as one
// complete gzip stream first, and empty when that fails. A plain body ends at
// its first NUL byte. A body or decoded text over 64 MiB is refused. Failures
// are written to standard error:
//   "curl_easy_perform() failed: <url> <reason>", "inflate failed: <reason>",
//   "inflateInit2 failed", "body larger than <n> bytes, refused: <url>",
//   "inflate failed: text larger than <n> bytes, refused: <url>".
std::string HttpGet(const std::string& url, bool gzip);

}  // namespace ferrow

#endif  // FERROW_SRC_HTTP_HELPER_H_
