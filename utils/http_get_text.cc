#include "utils/http_get_text.h"

#include <zlib.h>

#include <cstring>

#include "base/logging.h"
#include "net/curl_util.h"

namespace {

constexpr size_t kInflateChunk = 32768;

size_t AppendBody(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::string*>(user);
  size_t bytes = size * count;
  try {
    body->append(data, bytes);
  } catch (const std::bad_alloc&) {
    return 0;  // aborts the transfer
  }
  return bytes;
}

}  // namespace

bool GunzipText(std::string_view compressed, std::string* out) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK)
    return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  std::string result;
  int rc = Z_OK;
  char chunk[kInflateChunk];
  while (rc == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(chunk);
    stream.avail_out = sizeof(chunk);
    rc = inflate(&stream, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END)
      break;
    result.append(chunk, sizeof(chunk) - stream.avail_out);
    // Out of input without the stream's end: a cut-off body.
    if (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      rc = Z_BUF_ERROR;
      break;
    }
  }
  inflateEnd(&stream);
  if (rc != Z_STREAM_END)
    return false;
  *out = std::move(result);
  return true;
}

std::string HttpGetText(const std::string& url, bool gunzip) {
  net::CurlEasy curl;
  if (!curl || !net::ApplyTransportRules(curl.get()))
    return std::string();
  std::string body;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &AppendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK) {
    LOG(WARNING) << "HttpGetText " << url << " failed: " << curl_easy_strerror(rc);
    return std::string();
  }
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400) {
    LOG(WARNING) << "HttpGetText " << url << " answered " << status;
    return std::string();
  }
  if (gunzip) {
    std::string text;
    if (!GunzipText(body, &text)) {
      LOG(WARNING) << "HttpGetText " << url << ": the body is not a complete gzip stream";
      return std::string();
    }
    return text;
  }
  body.resize(std::strlen(body.c_str()));
  return body;
}
