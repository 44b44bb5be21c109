/*
 * Implements byte-wise text helpers that share no state. Case mapping and comparison touch only
 * the 26 ASCII letters, so bytes of 0x80 and above pass through unchanged. SplitString() cuts
 * views of its input, hands them to TrimString() on request and copies only the pieces it keeps.
 */
#include "base/strings/string_util.h"

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <limits>

namespace base {

std::string ToLowerASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string ToUpperASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool EqualsCaseInsensitiveASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y - 'A' + 'a');
    if (x != y)
      return false;
  }
  return true;
}

// The result points into `text` and must not outlive it; if every character is trimmed, it is an
// empty view.
std::string_view TrimString(std::string_view text, std::string_view chars) {
  size_t begin = text.find_first_not_of(chars);
  if (begin == std::string_view::npos)
    return std::string_view();
  size_t end = text.find_last_not_of(chars);
  return text.substr(begin, end - begin + 1);
}

std::vector<std::string> SplitString(std::string_view text, std::string_view separators, bool trim,
                                     SplitResult result) {
  std::vector<std::string> pieces;
  size_t start = 0;
  // `<=` gives the piece after a final separator its turn: "a." yields "a" and "", and empty text
  // yields one empty piece.
  while (start <= text.size()) {
    size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view piece = text.substr(start, end - start);
    if (trim)
      piece = TrimString(piece);
    if (!piece.empty() || result == SplitResult::kKeepEmpty)
      pieces.emplace_back(piece);
    start = end + 1;
  }
  return pieces;
}

std::string StringPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  // The first pass only measures, and uses up its argument list, hence the copy.
  int size = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (size > 0) {
    // One extra byte holds vsnprintf's terminator and is cut off again below.
    out.resize(static_cast<size_t>(size) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(size));
  }
  va_end(args);
  return out;
}

bool StringToUint32(std::string_view text, unsigned* out) {
  if (text.empty())
    return false;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Checked after each digit, so the 64-bit value cannot wrap; `*out` is untouched on failure.
    if (value > std::numeric_limits<uint32_t>::max())
      return false;
  }
  *out = static_cast<unsigned>(value);
  return true;
}

}  // namespace base
