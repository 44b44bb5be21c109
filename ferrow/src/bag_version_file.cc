/*
 * Keeps one list name per kind as the raw content of a small file, with no newline or framing, so
 * loading gives back the saved bytes unchanged. Kinds that keep no file are not an error: loading
 * gives an empty string and saving reports success.
 */
#include "ferrow/src/bag_version_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace ferrow {

namespace {

// A list name is a short file name; anything far larger is not ours and is
// not worth reading into memory.
constexpr std::uintmax_t kMaxBagVersionBytes = 64 * 1024;

}  // namespace

std::string BagVersionFileName(int kind) {
  return "bagversion.data." + std::to_string(kind);
}

bool KindKeepsBagVersion(int kind) {
  return kind == 1 || kind == 4;
}

std::string LoadBagVersion(int kind, const std::filesystem::path& dir) {
  if (!KindKeepsBagVersion(kind))
    return std::string();
  std::filesystem::path path = dir / BagVersionFileName(kind);
  std::error_code ec;
  // The error_code overload does not throw, so a missing file simply ends in an empty result.
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec)
    return std::string();
  if (size > kMaxBagVersionBytes) {
    std::fprintf(stderr, "bag version file too large, ignored: %s\n", path.c_str());
    return std::string();
  }
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool SaveBagVersion(int kind, std::string_view list_name, const std::filesystem::path& dir) {
  if (!KindKeepsBagVersion(kind))
    return true;
  std::filesystem::path path = dir / BagVersionFileName(kind);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(list_name.data(), static_cast<std::streamsize>(list_name.size()));
  // Closing flushes buffered bytes, so an error that shows only then, such as a full disk, still
  // reaches the check below.
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace ferrow
