/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, without shared state.
 * DecodeUTF8() is the single judge of valid UTF-8: UTF8ToUTF16() turns its failures into U+FFFD,
 * while IsStringUTF8() stops at the first. UTF16ToUTF8() pairs surrogates itself and writes
 * through AppendUTF8().
 */
#include "base/strings/utf_string_conversions.h"

#include <cstdint>

namespace base {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at `*pos`; advances past it (or past one byte of a
// broken sequence). Returns false for a broken sequence.
bool DecodeUTF8(std::string_view text, size_t* pos, char32_t* out) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(*pos);
  if (lead < 0x80) {
    *out = lead;
    ++*pos;
    return true;
  }
  int length;
  char32_t min;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    // The smallest value that needs this length; anything lower is an overlong form and is refused
    // below.
    min = 0x80;
    *out = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    min = 0x800;
    *out = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    min = 0x10000;
    *out = lead & 0x07;
  } else {
    ++*pos;
    return false;
  }
  // A sequence cut off by the end of the text is broken too; checking here keeps the loop in
  // bounds.
  if (*pos + length > text.size()) {
    ++*pos;
    return false;
  }
  for (int i = 1; i < length; ++i) {
    uint8_t next = byte(*pos + i);
    if ((next & 0xC0) != 0x80) {
      ++*pos;
      return false;
    }
    *out = (*out << 6) | (next & 0x3F);
  }
  // E8 BF 9B gives 8, then 0x23F, then 0x8FDB, which passes; C0 80 gives 0, below its minimum of
  // 0x80.
  if (*out < min || *out > 0x10FFFF || (*out >= 0xD800 && *out <= 0xDFFF)) {
    ++*pos;
    return false;
  }
  *pos += length;
  return true;
}

void AppendUTF8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::u16string UTF8ToUTF16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    char32_t c;
    if (!DecodeUTF8(utf8, &pos, &c))
      c = kReplacement;
    // U+1F600 less 0x10000 is 0xF600, whose upper ten bits 0x3D and lower ten 0x200 make D83D
    // DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::string UTF16ToUTF8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t c = utf16[i];
    // A high surrogate counts only with a low one right after it; a lone half of either kind
    // becomes U+FFFD.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUTF8(c, &out);
  }
  return out;
}

bool IsStringUTF8(std::string_view text) {
  size_t pos = 0;
  char32_t c;
  while (pos < text.size()) {
    if (!DecodeUTF8(text, &pos, &c))
      return false;
  }
  return true;
}

}  // namespace base
