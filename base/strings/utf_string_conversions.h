// Conversions between UTF-8 (our narrow text) and UTF-16 (the wide text of
// IPC strings and UI texts). Invalid input is replaced with U+FFFD rather than
// rejected, so outside bytes never make a conversion fail halfway.
#ifndef BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
#define BASE_STRINGS_UTF_STRING_CONVERSIONS_H_

#include <string>
#include <string_view>

namespace base {

std::u16string UTF8ToUTF16(std::string_view utf8);
std::string UTF16ToUTF8(std::u16string_view utf16);
// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
// past U+10FFFF).
bool IsStringUTF8(std::string_view text);

}  // namespace base

#endif  // BASE_STRINGS_UTF_STRING_CONVERSIONS_H_
