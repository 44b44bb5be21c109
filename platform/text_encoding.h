// Texts in the Chinese code page (936, GBK) that outside files carry, as
// UTF-8, the one encoding of text inside the program.
#ifndef PLATFORM_TEXT_ENCODING_H_
#define PLATFORM_TEXT_ENCODING_H_

#include <string>
#include <string_view>

namespace platform {

// Converts `gbk` to UTF-8 into `utf8`. False (and `utf8` untouched) when the
// bytes are not valid GBK or the system has no converter for it.
bool GbkToUtf8(std::string_view gbk, std::string* utf8);

}  // namespace platform

#endif  // PLATFORM_TEXT_ENCODING_H_
