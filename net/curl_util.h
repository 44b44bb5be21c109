// The one place where libcurl handles get our transport rules, so that every
// HTTP user (patch lists, telemetry, the worker's server lists, crash
// uploads, diagnostics) behaves the same:
//  - TLS peers are verified: certificate and host name, against the system
//    store plus the deployment's ca_file when it is set;
//  - only http and https are spoken, also after redirects;
//  - a connection must be up within 10 seconds;
//  - a transfer that moves less than 1 byte per second for 60 seconds is
//    aborted, so a stalled server cannot hang a caller forever;
//  - a request for a small document or event (ApplyRequestRules) takes at
//    most 30 seconds as a whole: callers wait on these, some of them on the
//    launcher's UI thread.
//
//   net::CurlEasy curl;                 // owns the handle
//   if (!curl || !net::ApplyRequestRules(curl.get())) return {};
//   curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
#ifndef NET_CURL_UTIL_H_
#define NET_CURL_UTIL_H_

#include <curl/curl.h>

#include <chrono>
#include <string>

namespace net {

// Initialises libcurl's global state once per process (thread-safe). Every
// user calls it before creating handles; it is never torn down, because
// curl_global_cleanup is not safe while other threads may still use curl.
void EnsureCurlInitialized();

// Applies the rules above but the whole-request bound: for transfers of any
// size, which only the stall rule ends. Returns false (with a log line) when
// the library refuses one of them; callers then do not perform the transfer.
bool ApplyTransportRules(CURL* handle);

// ApplyTransportRules and the whole-request bound.
bool ApplyRequestRules(CURL* handle);

// Tests: other connect and whole-request bounds for the handles set up from
// now on; zero durations put back the real ones.
void SetRequestTimeoutsForTesting(std::chrono::milliseconds connect,
                                  std::chrono::milliseconds request);

// An owned easy handle (created after EnsureCurlInitialized()).
class CurlEasy {
 public:
  CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;
  ~CurlEasy();

  CURL* get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  CURL* handle_;
};

// True for URLs whose scheme is http or https (case-insensitive).
bool IsHttpOrHttpsUrl(const std::string& url);

}  // namespace net

#endif  // NET_CURL_UTIL_H_
