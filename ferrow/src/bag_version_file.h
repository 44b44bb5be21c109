// The bag-version file "bagversion.data.<kind>": the list name of the
// package whose download the worker last started, as bare bytes, so that a
// later start can resume that package instead of switching to a slightly
// newer one. Only kinds 1 and 4 keep one.
//
// Thread: main thread (task planning).
#ifndef FERROW_SRC_BAG_VERSION_FILE_H_
#define FERROW_SRC_BAG_VERSION_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace ferrow {

// "bagversion.data." + decimal kind.
std::string BagVersionFileName(int kind);

// True for the kinds that keep a bag version (1 and 4).
bool KindKeepsBagVersion(int kind);

// The whole file in `dir` (the worker's current directory when empty);
// empty for other kinds, when there is no file or it cannot be read.
std::string LoadBagVersion(int kind, const std::filesystem::path& dir = {});

// Replaces the file's content with exactly `list_name`'s bytes (kinds 1 and
// 4 only). False, with a line on standard error, when it cannot be written.
bool SaveBagVersion(int kind, std::string_view list_name, const std::filesystem::path& dir = {});

}  // namespace ferrow

#endif  // FERROW_SRC_BAG_VERSION_FILE_H_
