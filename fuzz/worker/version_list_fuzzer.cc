// Server version lists: any bytes end in a list name or an empty result.
#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "ferrow/src/list_version.h"
#include "ferrow/src/server_file_lists.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader's error lines are expected; keep the fuzzer's output readable.
  freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string content;
  FILE* saved = stderr;
  stderr = stdout;
  std::string name = ferrow::ReadVersionList(text, " urlBase:x  dataName:y", &content);
  stderr = saved;
  ferrow::ListVersion version = ferrow::ListVersion::Parse(ferrow::VersionOfListName(name));
  ferrow::ListVersion other = ferrow::ListVersion::Parse(content);
  version.CompareTo(other);
  return 0;
}
