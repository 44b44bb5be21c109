/*
 * Builds the pieces of a report by joining strings and reads back the first line of a queued one.
 * Names are cleaned before they go between quotes, while values and boundaries are appended as
 * given, so it is the boundary's random part that keeps it from turning up inside a value.
 */
#include "crash_reporter/report_format.h"

#include <random>

namespace brakwell {

namespace {

constexpr size_t kMaxHeaderValueBytes = 200;
constexpr size_t kBoundaryRandomChars = 32;

bool IsBoundaryChar(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
         c == '_';
}

}  // namespace

std::string MakeBoundary() {
  static constexpr char kAlphabet[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::random_device device;
  // Both ends of the range are included and sizeof counts the NUL: 63 - 2 = 61, the index of 'z'.
  std::uniform_int_distribution<size_t> pick(0, sizeof(kAlphabet) - 2);
  // These 18 characters and the 32 random ones make 50, within the 16 to 70 that IsValidBoundary
  // accepts.
  std::string boundary = "----BrakwellReport";
  for (size_t i = 0; i < kBoundaryRandomChars; ++i)
    boundary += kAlphabet[pick(device)];
  return boundary;
}

bool IsValidBoundary(std::string_view boundary) {
  if (boundary.size() < 16 || boundary.size() > 70)
    return false;
  for (char c : boundary) {
    if (!IsBoundaryChar(c))
      return false;
  }
  return true;
}

std::string SanitizeHeaderValue(std::string_view text) {
  std::string result;
  for (char c : text.substr(0, kMaxHeaderValueBytes)) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would count as below 0x20,
    // turning every such name into underscores.
    unsigned char u = static_cast<unsigned char>(c);
    result += (u < 0x20 || u == 0x7f || c == '"' || c == '\\') ? '_' : c;
  }
  if (result.empty())
    result = "_";
  return result;
}

std::string FormFieldPart(std::string_view boundary,
                          std::string_view name,
                          std::string_view value) {
  std::string part = "--";
  part.append(boundary);
  part += "\r\nContent-Disposition: form-data; name=\"";
  part += SanitizeHeaderValue(name);
  part += "\"\r\n\r\n";
  part.append(value);
  part += "\r\n";
  return part;
}

std::string FilePartHeader(std::string_view boundary, std::string_view file_name) {
  std::string part = "--";
  part.append(boundary);
  part += "\r\nContent-Disposition: form-data; name=\"attachment\"; filename=\"";
  part += SanitizeHeaderValue(file_name);
  part += "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  return part;
}

std::string ClosingDelimiter(std::string_view boundary) {
  std::string text = "--";
  text.append(boundary);
  text += "--\r\n";
  return text;
}

std::string EntryHeaderLine(std::string_view boundary) {
  std::string line = kEntryMagic;
  line.append(boundary);
  line += '\n';
  return line;
}

bool ParseEntryHeaderLine(std::string_view line, std::string* boundary) {
  std::string_view magic = kEntryMagic;
  // On a line shorter than the magic, substr gives what there is, which then compares unequal.
  if (line.substr(0, magic.size()) != magic)
    return false;
  std::string_view rest = line.substr(magic.size());
  // `boundary` is written only after this check, so a refused line leaves the caller's string as
  // it was.
  if (!IsValidBoundary(rest))
    return false;
  boundary->assign(rest);
  return true;
}

}  // namespace brakwell
