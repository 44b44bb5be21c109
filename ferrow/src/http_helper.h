// The worker's blocking HTTP(S) GET for server documents (version lists,
// gzip file lists, bag-version texts, the mini-package text). Used on the
// worker's main thread.
#ifndef FERROW_SRC_HTTP_HELPER_H_
#define FERROW_SRC_HTTP_HELPER_H_

#include <string>

namespace ferrow {

// One GET and what came of it.
struct FetchResult {
  // The document: with gzip the body decoded as one complete gzip stream, a
  // plain body up to its first NUL byte. Empty when `error` is set, except
  // for an answer with an error status, whose page stays here.
  std::string body;
  // The answer's HTTP status; 0 when no answer arrived.
  long status = 0;
  // Why there is no document, empty when there is one: the library's error
  // text, "HTTP <status>" for a status of 400 or more, or the decoding
  // failure.
  std::string error;
  // Waiting may heal the failure (network trouble, server errors); see
  // net::RetryBudget.
  bool transient = false;

  bool ok() const { return error.empty(); }
};

// Fetches `url`. A body or decoded text over 64 MiB is refused. Failures are
// also written to standard error:
//   "curl_easy_perform() failed: <url> <reason>", "HTTP <status>: <url>",
//   "inflate failed: <reason>", "inflateInit2 failed",
//   "body larger than <n> bytes, refused: <url>",
//   "inflate failed: text larger than <n> bytes, refused: <url>".
FetchResult HttpFetch(const std::string& url, bool gzip);

}  // namespace ferrow

#endif  // FERROW_SRC_HTTP_HELPER_H_
