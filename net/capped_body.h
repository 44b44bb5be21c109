// CappedBody: a response body collected in memory, up to a limit. Bodies
// come from outside: a server, or anything between it and us, must not make
// the caller run out of memory, so a body that grows past the limit ends the
// transfer.
//
//   net::CappedBody body(1 << 20);
//   body.AttachTo(curl.get());
//   CURLcode rc = curl_easy_perform(curl.get());
//   if (body.too_large()) ...          // rc is a write error then
//
// Thread: the thread that performs the transfer. The handle borrows the
// body: it must outlive the transfer.
#ifndef NET_CAPPED_BODY_H_
#define NET_CAPPED_BODY_H_

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace net {

class CappedBody {
 public:
  explicit CappedBody(size_t limit);
  CappedBody(const CappedBody&) = delete;
  CappedBody& operator=(const CappedBody&) = delete;

  // Points `handle`'s write callback at this body.
  void AttachTo(CURL* handle);

  std::string& data() { return data_; }
  size_t limit() const { return limit_; }
  // The body grew past the limit (or past what memory holds) and the
  // transfer was ended for it.
  bool too_large() const { return too_large_; }

 private:
  static size_t Append(char* data, size_t size, size_t count, void* user);

  const size_t limit_;
  std::string data_;
  bool too_large_ = false;
};

}  // namespace net

#endif  // NET_CAPPED_BODY_H_
