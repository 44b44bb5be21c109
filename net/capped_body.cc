/*
 * Collects a libcurl response in a string, refusing any chunk that would pass the limit.
 */
#include "net/capped_body.h"

#include <new>

namespace net {

CappedBody::CappedBody(size_t limit) : limit_(limit) {}

void CappedBody::AttachTo(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &CappedBody::Append);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
}

// static
size_t CappedBody::Append(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<CappedBody*>(user);
  const size_t bytes = size * count;
  // Compares with the room left, so no sum can overflow: limit 10 with 8 held takes 2 bytes and
  // refuses 3.
  if (bytes > body->limit_ - body->data_.size()) {
    body->too_large_ = true;
    return 0;  // ends the transfer with a write error
  }
  try {
    body->data_.append(data, bytes);
  } catch (const std::bad_alloc&) {
    // The exception must not pass through libcurl's C code.
    body->too_large_ = true;
    return 0;
  }
  return bytes;
}

}  // namespace net
