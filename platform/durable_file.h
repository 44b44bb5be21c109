// Files that survive a power cut in a known state: a small state file is
// either the old one or the new one, never empty or half written, and data
// written before a flush is on the disk before anything that depends on it.
//
//   std::string error;
//   if (!platform::WriteFileAtomically(dir / "state.data", "Finish", 0644, &error))
//     ...  // `error` names the file and the cause; nothing was left behind
//
// Blocking file work on the caller's thread; no state.
#ifndef PLATFORM_DURABLE_FILE_H_
#define PLATFORM_DURABLE_FILE_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes `content` to a temporary file beside `path`, flushes it, gives it
// `mode`, renames it over `path` and flushes the directory. On failure
// (false, one log line, the cause in `error` when not null) `path` is
// untouched, unless only the final directory flush failed, and no temporary
// file is left behind.
bool WriteFileAtomically(const std::filesystem::path& path,
                         std::string_view content,
                         unsigned mode = 0644,
                         std::string* error = nullptr);

// Flushes the data of the file at `path` (or, for a directory, its entries)
// to the disk. False with the cause in `error` when not null.
bool FlushToDisk(const std::filesystem::path& path, std::string* error = nullptr);

// Flushes everything written to the file system that holds `path` (a file
// or directory on it): one call for thousands of files written by many
// threads. False with the cause in `error` when not null.
bool FlushFileSystem(const std::filesystem::path& path, std::string* error = nullptr);

}  // namespace platform

#endif  // PLATFORM_DURABLE_FILE_H_
