// Decoding of gzip-compressed response bodies (patch lists, server file
// lists). Output grows in 32 KiB steps; only a complete stream counts: a body
// cut off before the gzip trailer is an error, never a shorter success.
#ifndef NET_GZIP_BODY_H_
#define NET_GZIP_BODY_H_

#include <string>
#include <string_view>

namespace net {

enum class GunzipResult { kOk, kInitFailed, kInflateFailed };

// Inflates `compressed` (window bits 15 + 16: gzip framing) into `out`.
// On kInflateFailed, `error` holds the decoder's message when it has one.
GunzipResult GunzipBody(std::string_view compressed, std::string* out, std::string* error);

}  // namespace net

#endif  // NET_GZIP_BODY_H_
