// Patch-list bodies come from servers: every entry the parser keeps must be
// newer than the installed version, and nothing may crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "install/dotted_version.h"
#include "install/install_state.h"
#include "update_file/update_file_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  const DottedVersion installed = DottedVersion::Parse("1.2.3");
  for (const std::string& entry : ParsePendingPatchVersions(body, installed)) {
    if (installed.CompareToWildcardString(entry) != -1)
      std::abort();
    PackPatchVersion(entry);
  }
  DottedVersion::Parse(body).ToString();
  return 0;
}
