// Decoding of gzip-compressed response bodies (patch lists, server file
// lists). Output grows in 32 KiB steps; only a complete stream counts: a body
// cut off before the gzip trailer is an error, never a shorter success. The
// decoded size is capped by the caller: a few kilobytes of gzip can claim
// gigabytes.
#ifndef NET_GZIP_BODY_H_
#define NET_GZIP_BODY_H_

#include <string>
#include <string_view>

namespace net {

enum class GunzipResult { kOk, kInitFailed, kInflateFailed, kTooLarge };

// Inflates `compressed` (window bits 15 + 16: gzip framing) into `out`,
// giving up with kTooLarge as soon as the text would pass `max_output`
// bytes. On kInflateFailed, `error` holds the decoder's message when it has
// one. `out` is left alone on every failure.
GunzipResult GunzipBody(std::string_view compressed,
                        size_t max_output,
                        std::string* out,
                        std::string* error);

}  // namespace net

#endif  // NET_GZIP_BODY_H_
