// ASCII-only string helpers: no locale is ever consulted, so results are the
// same on every machine.
#ifndef BASE_STRINGS_STRING_UTIL_H_
#define BASE_STRINGS_STRING_UTIL_H_

#include <string>
#include <string_view>
#include <vector>

namespace base {

// Space, tab, CR, LF, vertical tab and form feed.
inline constexpr std::string_view kWhitespaceASCII = " \t\r\n\v\f";

std::string ToLowerASCII(std::string_view text);
std::string ToUpperASCII(std::string_view text);
bool EqualsCaseInsensitiveASCII(std::string_view a, std::string_view b);

// Trims the characters of `chars` (default: kWhitespaceASCII) from both ends.
std::string_view TrimString(std::string_view text, std::string_view chars = kWhitespaceASCII);

enum class SplitResult { kKeepEmpty, kDropEmpty };
// Splits at any of `separators`; pieces are trimmed of ASCII white space when
// `trim` is true (before empty ones are dropped).
std::vector<std::string> SplitString(std::string_view text, std::string_view separators, bool trim,
                                     SplitResult result);

// printf into a std::string.
std::string StringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Parses a whole text as an unsigned decimal number (no sign, no blanks).
bool StringToUint32(std::string_view text, unsigned* out);

}  // namespace base

#endif  // BASE_STRINGS_STRING_UTIL_H_
