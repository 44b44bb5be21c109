// Server file lists: any bytes end in the files read before an error.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ferrow/src/server_file_lists.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  FILE* saved = stderr;
  stderr = stdout;
  std::vector<ferrow::ServerFileEntry> files = ferrow::ReadFileList(text, "");
  stderr = saved;
  // Files whose size reads as 0 are never returned.
  for (const ferrow::ServerFileEntry& file : files) {
    if (file.size == 0)
      __builtin_trap();
  }
  return 0;
}
