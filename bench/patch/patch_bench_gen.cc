// Makes the data of the patch benchmark in OUT_DIR:
//   game/          the installed files the update modifies
//   download/patch1.0.1.tw2   an update file of about SIZE_MIB decompressed:
//                  mostly modify sections (edit runs over existing files),
//                  some add sections in new directories
// and prints the decompressed payload size in bytes on standard output.
//
//   patch_bench_gen OUT_DIR [SIZE_MIB]
//   patch_bench_gen --zeros OUT_DIR SIZE_MIB
//   patch_bench_gen --one-file OUT_DIR SIZE_MIB
//   patch_bench_gen --modify OUT_DIR SIZE_MIB
//   patch_bench_gen --compress IN OUT
//
// With --zeros the update file adds files of 16 MiB of zeros, SIZE_MIB in
// all: bzip2's run-length stage makes each 900 kB block of them stand for
// 46 MB, the hardest case for the applier's memory. With --one-file it adds
// a single file of SIZE_MIB of zeros: the applier must not hold it whole.
// With --modify, game/big.dat (SIZE_MIB, sparse) is rewritten whole by one
// modify section of 16 MiB records of zeros: a section of SIZE_MIB that
// compresses to almost nothing, which the applier must not hold whole either.
//
// The second form compresses IN into the bzip2 stream OUT exactly as
// qvpublish-patch compresses an update's payload (blocks on every core).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bz2/parallel_bz2_writer.h"
#include "update_file/update_file_format.h"
#include "update_file/update_file_writer.h"

namespace {

namespace fs = std::filesystem;

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  // Log-uniform in [low, high].
  uint32_t LogUniform(uint32_t low, uint32_t high) {
    double u = static_cast<double>(Next() >> 11) / static_cast<double>(1ull << 53);
    return static_cast<uint32_t>(low * std::pow(static_cast<double>(high) / low, u));
  }

 private:
  uint64_t state_;
};

// Game-like content: tables of words and numbers, which bzip2 packs about
// four to one, as it does real asset and script data.
void FillContent(Random& random, std::string* out, size_t size) {
  static const char* const kWords[] = {
      "model", "texture", "sound",  "effect", "npc",    "quest",  "item",   "skill",
      "map",   "scene",   "weapon", "armor",  "mount",  "guild",  "shop",   "event",
      "level", "damage",  "speed",  "range",  "cost",   "cool",   "buff",   "debuff",
      "north", "south",   "east",   "west",   "bridge", "castle", "forest", "river"};
  out->clear();
  out->reserve(size + 32);
  while (out->size() < size) {
    out->append(kWords[random.Below(32)]);
    out->push_back(random.Below(4) ? '\t' : '\n');
    uint32_t number = random.Below(100000);
    out->append(std::to_string(number));
    out->push_back(random.Below(3) ? ',' : '\n');
  }
  out->resize(size);
}

// IN compressed to OUT through the update-file writer's compressor.
int Compress(const char* in_path, const char* out_path) {
  FILE* in = fopen(in_path, "rbe");
  FILE* out = fopen(out_path, "wbe");
  if (!in || !out) {
    fprintf(stderr, "cannot open %s or %s\n", in_path, out_path);
    return 1;
  }
  bool ok = true;
  {
    ParallelBz2Writer writer(out, 9);
    std::vector<char> buffer(1 << 20);
    size_t n;
    while (ok && (n = fread(buffer.data(), 1, buffer.size(), in)) > 0)
      ok = writer.Write(buffer.data(), n);
    ok = ok && !ferror(in) && writer.Finish();
  }
  fclose(in);
  if (fclose(out) != 0 || !ok) {
    fprintf(stderr, "cannot compress %s\n", in_path);
    return 1;
  }
  return 0;
}

// An update file that adds files of zeros.
int Zeros(const fs::path& out_dir, uint64_t target, uint64_t file_size) {
  fs::create_directories(out_dir / "game");
  fs::create_directories(out_dir / "download");
  UpdateFileWriter writer;
  const std::string update = (out_dir / "download" / "patch1.0.1.tw2").string();
  if (!writer.Open(update, PackPatchVersion("1.0.1"))) {
    fprintf(stderr, "cannot create %s\n", update.c_str());
    return 1;
  }
  const std::string zeros(file_size, '\0');
  uint64_t payload = 0;
  for (int i = 0; payload < target; ++i) {
    const std::string name = "/zeros/z" + std::to_string(i) + ".dat";
    if (!writer.AddAddSection(name, zeros)) {
      fprintf(stderr, "cannot write section %s\n", name.c_str());
      return 1;
    }
    payload += 16 + name.size() + 1 + file_size;
  }
  if (!writer.Finish(std::string_view("\0\0\0\0", 4))) {
    fprintf(stderr, "cannot finish %s\n", update.c_str());
    return 1;
  }
  printf("%llu\n", static_cast<unsigned long long>(payload + 4));
  return 0;
}

// An update file that rewrites one existing file of `size` bytes whole.
int ModifyWhole(const fs::path& out_dir, uint64_t size) {
  constexpr uint64_t kRecord = 16u << 20;
  if (size == 0 || size > UINT32_MAX - kRecord) {
    fprintf(stderr, "--modify takes 1 to 4095 MiB\n");
    return 2;
  }
  fs::create_directories(out_dir / "game");
  fs::create_directories(out_dir / "download");
  const fs::path old_file = out_dir / "game" / "big.dat";
  std::ofstream(old_file, std::ios::binary).close();
  fs::resize_file(old_file, size);  // sparse: the old bytes do not matter
  UpdateFileWriter writer;
  const std::string update = (out_dir / "download" / "patch1.0.1.tw2").string();
  if (!writer.Open(update, PackPatchVersion("1.0.1"))) {
    fprintf(stderr, "cannot create %s\n", update.c_str());
    return 1;
  }
  const std::string zeros(kRecord, '\0');
  std::vector<UpdateEdit> edits;
  uint64_t record_bytes = 0;
  for (uint64_t at = 0; at < size; at += kRecord) {
    const uint64_t n = std::min(kRecord, size - at);
    edits.push_back({0, std::string_view(zeros).substr(0, n)});
    record_bytes += 8 + n;
  }
  const std::string name = "big.dat";
  if (!writer.AddModifySection(name, static_cast<uint32_t>(size), edits) ||
      !writer.Finish(std::string_view("\0\0\0\0", 4))) {
    fprintf(stderr, "cannot write %s\n", update.c_str());
    return 1;
  }
  printf("%llu\n", static_cast<unsigned long long>(16 + name.size() + 1 + record_bytes + 4));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--compress")
    return Compress(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--zeros")
    return Zeros(argv[2], strtoull(argv[3], nullptr, 10) << 20, 16u << 20);
  if (argc == 4 && std::string(argv[1]) == "--one-file") {
    const uint64_t size = strtoull(argv[3], nullptr, 10) << 20;
    return Zeros(argv[2], size, size);
  }
  if (argc == 4 && std::string(argv[1]) == "--modify")
    return ModifyWhole(argv[2], strtoull(argv[3], nullptr, 10) << 20);
  if (argc < 2) {
    fprintf(stderr,
            "usage: patch_bench_gen OUT_DIR [SIZE_MIB] | --zeros OUT_DIR SIZE_MIB | "
            "--one-file OUT_DIR SIZE_MIB | --modify OUT_DIR SIZE_MIB | --compress IN OUT\n");
    return 2;
  }
  const fs::path out_dir = argv[1];
  const uint64_t target = (argc > 2 ? strtoull(argv[2], nullptr, 10) : 512) << 20;
  const fs::path game = out_dir / "game";
  const fs::path download = out_dir / "download";
  fs::create_directories(game / "data");
  fs::create_directories(download);

  // About 85% of the payload edits existing files, the rest adds new ones.
  const uint64_t modify_bytes = target * 85 / 100;
  const int modify_files = 96;
  const uint64_t per_file_edits = modify_bytes / modify_files;
  const int add_files = 36;
  const uint64_t add_size = (target - modify_bytes) / add_files;

  Random random(0x5eed);
  UpdateFileWriter writer;
  const std::string update = (download / "patch1.0.1.tw2").string();
  if (!writer.Open(update, PackPatchVersion("1.0.1"))) {
    fprintf(stderr, "cannot create %s\n", update.c_str());
    return 1;
  }
  uint64_t payload = 0;
  std::string content;
  for (int i = 0; i < modify_files; ++i) {
    // Edits of 256 B to 64 KiB, 0 to 16 KiB apart, as a binary differ makes
    // them; the old file is a bit longer than the region they cover.
    std::string bytes;
    std::vector<std::pair<uint32_t, size_t>> records;  // skip, offset in bytes
    uint64_t covered = 0;
    uint64_t record_bytes = 0;
    while (record_bytes < per_file_edits) {
      uint32_t skip = random.Below(4) ? random.Below(16 << 10) : 0;
      uint32_t n = random.LogUniform(256, 64 << 10);
      records.push_back({skip, n});
      covered += skip + n;
      record_bytes += 8 + n;
    }
    FillContent(random, &bytes, record_bytes);
    std::vector<UpdateEdit> edits;
    size_t at = 0;
    for (const auto& [skip, n] : records) {
      edits.push_back({skip, std::string_view(bytes).substr(at, n)});
      at += n;
    }
    const std::string name = "data/pack" + std::to_string(i) + ".pak";
    const uint64_t old_size = covered + covered / 8;
    FillContent(random, &content, old_size);
    std::ofstream(game / name, std::ios::binary) << content;
    if (!writer.AddModifySection(name, static_cast<uint32_t>(covered), edits)) {
      fprintf(stderr, "cannot write section %s\n", name.c_str());
      return 1;
    }
    payload += 16 + name.size() + 1 + record_bytes;
  }
  for (int i = 0; i < add_files; ++i) {
    const std::string name =
        "/new/d" + std::to_string(i % 6) + "/asset" + std::to_string(i) + ".dat";
    FillContent(random, &content, add_size);
    if (!writer.AddAddSection(name, content)) {
      fprintf(stderr, "cannot write section %s\n", name.c_str());
      return 1;
    }
    payload += 16 + name.size() + 1 + add_size;
  }
  if (!writer.Finish(std::string_view("\0\0\0\0", 4))) {
    fprintf(stderr, "cannot finish %s\n", update.c_str());
    return 1;
  }
  printf("%llu\n", static_cast<unsigned long long>(payload + 4));
  return 0;
}
