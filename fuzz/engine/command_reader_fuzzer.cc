// The engine's command reader on arbitrary text, and the path rule on every
// path the text names (both see bytes built from server file lists).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ferrow_sdk/command_reader.h"
#include "ferrow_sdk/path_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  ferrow_sdk::Command command;
  std::string error;
  if (!ferrow_sdk::CommandReader::Read(text, &command, &error))
    return 0;
  std::vector<std::string> components;
  for (const ferrow_sdk::DownloadEntry& entry : command.download.entries) {
    if (!entry.error.empty())
      continue;
    if (entry.is_part && (entry.first < 0 || entry.last < entry.first))
      __builtin_trap();
    if (entry.md5.size() != 32)
      __builtin_trap();
    for (const std::string* path : {&entry.file_path, &entry.target_url}) {
      if (!ferrow_sdk::PathGuard::SplitRelative(*path, &components, &error))
        continue;
      for (const std::string& component : components) {
        if (component.empty() || component == "." || component == ".." ||
            component.find_first_of("/\\") != std::string::npos) {
          __builtin_trap();
        }
      }
    }
  }
  return 0;
}
