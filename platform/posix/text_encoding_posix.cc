#include "platform/text_encoding.h"

#include <iconv.h>

#include "base/logging.h"

namespace platform {

bool GbkToUtf8(std::string_view gbk, std::string* utf8) {
  iconv_t cd = iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    PLOG(WARNING) << "iconv_open GBK";
    return false;
  }
  // Every GBK character becomes at most 3 UTF-8 bytes (2 bytes in, or 1 for ASCII).
  std::string result(gbk.size() * 3 + 4, '\0');
  char* in = const_cast<char*>(gbk.data());
  size_t in_left = gbk.size();
  char* dst = result.data();
  size_t out_left = result.size();
  size_t rc = iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1) || in_left != 0)
    return false;
  result.resize(result.size() - out_left);
  *utf8 = std::move(result);
  return true;
}

}  // namespace platform
