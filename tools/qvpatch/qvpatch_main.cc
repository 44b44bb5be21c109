// qvpatch: the team's look into update files.
//
//   qvpatch inspect FILE                 header and sections, nothing written
//   qvpatch apply FILE VERSION GAME_DIR  applies FILE as the launcher does
//   qvpatch --help | --version
//
// Exit code 0 on success, 1 when the file is refused or fails, 2 on usage.
//
// For the fault tests, QVPATCH_KILL_AFTER_SECTIONS=N makes "apply" kill
// itself (SIGKILL, as a crash or a power cut would end it) once N sections
// have been applied: when section N + 1 begins, or when the file ends. For
// the benchmarks, QV_PATCH_THREADS=N sets the payload's decoding threads (0
// to 8; the launcher's applier reads it too).

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/program_usage.h"
#include "base/strings/utf_string_conversions.h"
#include "platform/current_process.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "update_file/bz_update_helper.h"
#include "update_file/exe_patch_callback.h"
#include "update_file/patch_reporter.h"
#include "update_file/update_file_applier.h"
#include "update_file/update_file_format.h"

namespace {

constexpr char kProgram[] = "qvpatch";
constexpr char kUsage[] =
    "usage: qvpatch inspect FILE\n"
    "       qvpatch apply FILE VERSION GAME_DIR\n"
    "       qvpatch --help | --version\n"
    "\n"
    "  inspect   shows an update file's header and sections; writes nothing\n"
    "  apply     applies FILE, which must carry VERSION, to GAME_DIR exactly as the\n"
    "            launcher does\n"
    "Exit code 0 on success, 1 when the file is refused or fails, 2 on usage errors.\n";

const char* KindName(uint32_t kind) {
  switch (kind) {
    case kUpdateSecModify:
      return "modify";
    case kUpdateSecAdd:
      return "add";
    default:
      return "unknown";
  }
}

int Inspect(const std::string& path) {
  FILE* file = platform::OpenFileStream(platform::PathFromUtf8(path), "rb");
  if (!file) {
    perror(path.c_str());
    return 1;
  }
  uint8_t header[kUpdateFileHeaderSize];
  size_t got = fread(header, 1, sizeof(header), file);
  fclose(file);
  if (got != sizeof(header)) {
    printf("header: only %zu of %zu bytes\n", got, sizeof(header));
    return 1;
  }
  const uint32_t magic = LoadLE32(header);
  const uint32_t stamp = LoadLE32(header + 4);
  printf("magic: 0x%08X (%s)\n", magic, magic == kUpdateFileMagic ? "ZBWT" : "not an update file");
  printf("version stamp: 0x%08X (%u.%u.%u)\n", stamp, stamp >> 24, (stamp >> 16) & 0xFF,
         stamp & 0xFFFF);
  printf("reserved: 0x%08X\n", LoadLE32(header + 8));
  if (magic != kUpdateFileMagic)
    return 1;

  PatchReporter quiet(nullptr, /*to_stdout=*/false);
  BzUpdateHelper helper(&quiet);
  const std::string name = std::filesystem::path(path).filename().string();
  if (!helper.Open(stamp, name, path)) {
    printf("cannot read: %s\n", helper.error_text().c_str());
    return 1;
  }
  uint64_t bytes = 0;
  int index = 0;
  while (const UpdateSec* section = helper.GetUpdateSecHead()) {
    // Only an edit list is looked at; an added file's data is read past in
    // pieces, whatever its size.
    if (section->kind == kUpdateSecModify) {
      section = helper.ReadSecData();
    } else {
      const uint8_t* piece = nullptr;
      size_t size = 0;
      bool read = true;
      do {
        read = helper.ReadSecDataPiece(1 << 20, &piece, &size);
      } while (read && size);
      if (!read)
        section = nullptr;
    }
    if (!section)
      break;
    ++index;
    bytes += section->data_size;
    printf("section %d: %s (0x%08X) \"%s\" data %u", index, KindName(section->kind), section->kind,
           section->name.c_str(), section->data_size);
    if (section->kind == kUpdateSecModify) {
      uint64_t edits = 0;
      if (CountUpdateEdits(section->data, section->data_size, &edits))
        printf(" new length %u edits %llu", section->new_length,
               static_cast<unsigned long long>(edits));
      else
        printf(" new length %u edits DAMAGED", section->new_length);
    }
    printf("\n");
  }
  if (!helper.finished()) {
    printf("cannot read section %d: %s\n", index + 1, helper.error_text().c_str());
    return 1;
  }
  printf("end: %d sections, %llu data bytes, tail of %zu bytes\n", index,
         static_cast<unsigned long long>(bytes), helper.tail_size());
  return 0;
}

// Standard output already carries every message but the final one, which the
// applier gives only to its callback.
class PrintApplied : public ExePatchCallbackInterface {
 public:
  PrintApplied() {
    const char* value = getenv("QVPATCH_KILL_AFTER_SECTIONS");
    if (value && *value)
      kill_after_ = atoi(value);
  }

  void OnPatchMessage(int kind, const std::u16string& text) override {
    // Every section begins with this message; the file ends with "applied".
    if (kill_after_ >= 0 && (kind == kPatchMessageApplied || text.rfind(u"解压：", 0) == 0) &&
        (kind == kPatchMessageApplied || sections_begun_++ == kill_after_)) {
      fflush(stdout);
      platform::KillCurrentProcess();
    }
    if (kind == kPatchMessageApplied)
      printf("%s\n", base::UTF16ToUTF8(text).c_str());
  }

 private:
  int kill_after_ = -1;
  int sections_begun_ = 0;
};

int Apply(const std::string& path, const std::string& version, const std::string& game_dir) {
  const std::filesystem::path file(path);
  const std::string dir = file.has_parent_path() ? file.parent_path().string() : ".";
  PrintApplied callback;
  bool ok = ApplyUpdateFile(file.filename().string(), PackPatchVersion(version), dir,
                            game_dir + "/", &callback);
  if (!ok) {
    // The applier's last message has no line end of its own.
    printf("\n");
    fprintf(stderr, "qvpatch: %s was not applied\n", path.c_str());
  }
  fflush(stdout);
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (base::UsageRequest request = base::UsageRequestOf(command);
      request != base::UsageRequest::kNone) {
    return base::AnswerUsageRequest(request, kProgram, kUsage);
  }
  if (argc == 3 && command == "inspect")
    return Inspect(argv[2]);
  if (argc == 5 && command == "apply")
    return Apply(argv[2], argv[3], argv[4]);
  std::string problem;
  if (!command.empty() && command[0] == '-')
    problem = "unknown switch: " + command;
  else if (!command.empty() && command != "inspect" && command != "apply")
    problem = "unknown command: " + command;
  return base::UsageError(kProgram, problem, kUsage);
}
