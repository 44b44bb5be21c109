// INI text from the game directory: any bytes must parse without a crash,
// and lookups must return what the parser kept.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::IniFile ini = platform::IniFile::Parse(text);
  for (const char* key : {"Version", "UpdateURL", "UpdateURL5"}) {
    if (auto value = ini.Get("Setting", key))
      platform::TruncateToUtf16Units(*value, 31);
  }
  return 0;
}
