/*
 * Inflates through a fixed buffer on the stack and gathers the text in a local string, which moves
 * to the caller only once zlib has reported the stream's end. After a successful inflateInit2,
 * each way out calls inflateEnd to free the decoder's state.
 */
#include "net/gzip_body.h"

#include <zlib.h>

namespace net {

namespace {
constexpr size_t kInflateStep = 32768;
}  // namespace

GunzipResult GunzipBody(std::string_view compressed,
                        size_t max_output,
                        std::string* out,
                        std::string* error) {
  error->clear();
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK)
    return GunzipResult::kInitFailed;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string result;
  int rc = Z_OK;
  char step[kInflateStep];
  for (;;) {
    stream.next_out = reinterpret_cast<Bytef*>(step);
    stream.avail_out = sizeof(step);
    rc = inflate(&stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END)
      break;
    const size_t produced = sizeof(step) - stream.avail_out;
    // Subtracting cannot wrap, as `result` never exceeds the cap. With a cap of 100000 and three
    // full steps (98304 bytes) stored, a fourth may add at most 1696.
    if (produced > max_output - result.size()) {
      inflateEnd(&stream);
      return GunzipResult::kTooLarge;
    }
    result.append(step, produced);
    if (rc == Z_STREAM_END)
      break;
    // A full buffer can mean that more output is pending even without input, so only spare room
    // proves the stream was cut.
    if (stream.avail_in == 0 && stream.avail_out != 0) {
      rc = Z_BUF_ERROR;  // input used up before the stream's end
      break;
    }
  }
  if (rc != Z_STREAM_END) {
    if (stream.msg)
      *error = stream.msg;
    else if (rc == Z_BUF_ERROR)
      *error = "unexpected end of stream";
    inflateEnd(&stream);
    return GunzipResult::kInflateFailed;
  }
  inflateEnd(&stream);
  *out = std::move(result);
  return GunzipResult::kOk;
}

}  // namespace net
