// The modify section's edit records applied in pieces (UpdateEditApplier)
// against a plain model of the format. The first two input bytes pick the
// piece size (1 to 65536 bytes), the rest is the section's data. The file
// must end as the model says wherever the pieces split a record's header or
// bytes, and the applier must call the data complete exactly when
// CountUpdateEdits accepts it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/file.h"
#include "platform/paths.h"
#include "update_file/update_edit_applier.h"
#include "update_file/update_file_format.h"

namespace {

namespace fs = std::filesystem;

// Edits past this reach are not tried: skips would make sparse files of
// gigabytes.
constexpr uint64_t kMaxReach = 1 << 20;

fs::path g_file;  // the scratch file, in a directory removed at exit

// The file after the records that `data` holds whole; false when they reach
// past kMaxReach.
bool Model(const uint8_t* data, size_t size, std::string* content) {
  uint64_t position = 0;
  for (size_t i = 0; size - i >= kUpdateEditHeaderSize;) {
    position += LoadLE32(data + i);
    const uint32_t n = LoadLE32(data + i + 4);
    i += kUpdateEditHeaderSize;
    const size_t take = static_cast<size_t>(std::min<uint64_t>(n, size - i));
    if (position + take > kMaxReach)
      return false;
    // An empty write leaves the file as it was, even past its end.
    if (take > 0) {
      if (content->size() < position + take)
        content->resize(position + take, '\0');
      content->replace(position, take, reinterpret_cast<const char*>(data + i), take);
    }
    position += take;
    i += take;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const fs::path dir = platform::CreateTemporaryDirectory("qv_edit_fuzz");
  if (dir.empty())
    abort();
  g_file = dir / "target.bin";
  atexit([] {
    std::error_code error;
    fs::remove_all(dir, error);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2)
    return 0;
  const size_t piece = (static_cast<size_t>(data[0]) | static_cast<size_t>(data[1]) << 8) + 1;
  data += 2;
  size -= 2;
  const std::string old(64, 'o');
  std::string expected = old;
  if (!Model(data, size, &expected))
    return 0;

  const fs::path& path = g_file;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << old;
  bool complete = false;
  {
    platform::File file(path, platform::File::kRead | platform::File::kWrite);
    if (!file.IsValid())
      abort();
    UpdateEditApplier edits(&file);
    for (size_t at = 0; at < size; at += piece) {
      if (!edits.Feed(data + at, std::min(piece, size - at)))
        abort();
    }
    complete = edits.complete();
  }
  uint64_t records = 0;
  if (complete != CountUpdateEdits(data, static_cast<uint32_t>(size), &records)) {
    fprintf(stderr, "complete() disagrees with CountUpdateEdits\n");
    abort();
  }
  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (written != expected) {
    fprintf(stderr, "the file differs from the model (piece %zu, %zu vs %zu bytes)\n", piece,
            written.size(), expected.size());
    abort();
  }
  return 0;
}
