// The update-file reader and the applier, writing into a scratch game
// directory. The first input byte picks what the rest is:
//   even: a whole update file (header and bzip2 payload) as it lies on disk;
//   odd:  a decompressed payload, compressed here, so that mutations reach the
//         section parser and the applier instead of dying in bzip2's CRC.
// Every run also checks that nothing appeared beside the game directory, which
// lies a few levels deep in the scratch tree: a section name must never write
// outside it.
#include <bzlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "platform/paths.h"
#include "update_file/bz_update_helper.h"
#include "update_file/patch_reporter.h"
#include "update_file/update_file_applier.h"
#include "update_file/update_file_format.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kStamp = 0x01020003;
constexpr char kFileName[] = "patch1.2.3.tw2";

fs::path g_base;
// The game directory's ancestors below g_base, each holding only the next.
const char* const kLevels[] = {"l1", "l2", "l3"};

fs::path GameDir() {
  fs::path dir = g_base;
  for (const char* level : kLevels)
    dir /= level;
  return dir / "game";
}

void ResetGame(const fs::path& game) {
  std::error_code error;
  fs::remove_all(game, error);
  fs::create_directories(game / "d");
  std::ofstream(game / "a.bin", std::ios::binary) << std::string(64, 'a');
  std::ofstream(game / "d" / "b.bin", std::ios::binary) << std::string(16, 'b');
}

void CheckNothingEscaped() {
  fs::path dir = g_base;
  std::vector<std::string> allowed = {"download", kLevels[0]};
  for (size_t i = 0; i <= std::size(kLevels); ++i) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      std::string name = entry.path().filename().string();
      if (std::find(allowed.begin(), allowed.end(), name) == allowed.end()) {
        fprintf(stderr, "written outside the game directory: %s\n", entry.path().c_str());
        abort();
      }
    }
    if (i == std::size(kLevels))
      break;
    dir /= kLevels[i];
    allowed = {i + 1 < std::size(kLevels) ? kLevels[i + 1] : "game"};
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  logging::SetMinLogLevel(logging::LOGGING_FATAL);
  g_base = platform::CreateTemporaryDirectory("qv_patch_fuzz");
  if (g_base.empty())
    abort();
  fs::create_directories(g_base / "download");
  atexit([] {
    std::error_code error;
    fs::remove_all(g_base, error);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1)
    return 0;
  std::string file;
  if (data[0] & 1) {
    std::vector<char> compressed(size + size / 100 + 700);
    unsigned int compressed_size = static_cast<unsigned int>(compressed.size());
    if (BZ2_bzBuffToBuffCompress(compressed.data(), &compressed_size,
                                 const_cast<char*>(reinterpret_cast<const char*>(data + 1)),
                                 static_cast<unsigned int>(size - 1), 1, 0, 0) != BZ_OK)
      return 0;
    uint8_t header[kUpdateFileHeaderSize];
    StoreLE32(header, kUpdateFileMagic);
    StoreLE32(header + 4, kStamp);
    StoreLE32(header + 8, 0);
    file.assign(reinterpret_cast<char*>(header), sizeof(header));
    file.append(compressed.data(), compressed_size);
  } else {
    file.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  }
  const fs::path path = g_base / "download" / kFileName;
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << file;
  }
  const fs::path game = GameDir();
  ResetGame(game);

  PatchReporter quiet(nullptr, /*to_stdout=*/false);
  BzUpdateHelper helper(&quiet);
  helper.set_max_section_size(1u << 20);
  if (helper.Open(kStamp, kFileName, path.string())) {
    while (const UpdateSec* section = helper.GetUpdateSec()) {
      if (!ApplyUpdateSec(&quiet, kFileName, game.string(), *section))
        break;
    }
  }
  CheckNothingEscaped();
  return 0;
}
