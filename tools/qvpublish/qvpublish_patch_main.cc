// qvpublish-patch: publishes the update from one game version to the next
// in a content tree made by qvpublish (see patch_publisher.h for the files).
//
//   qvpublish-patch --old DIR --new DIR --out DIR --content-url URL
//                   [--patch-list PATH] [--from V] [--to V] [--section-limit N[K|M]]
//   qvpublish-patch --help | --version
//
// --old and --new are the game directories of the two versions; their
// update.ini files name the versions (--from and --to only check them, or
// stand in where a directory has none). --content-url is the content
// network's root as qvpublish got it; --patch-list is the patch-list text's
// place in the tree (default whelk/patch_list.txt), the address game
// installations have as UpdateURL. --section-limit caps the data of one
// section (default 64M), which is what a player's launcher holds in memory
// at once.
//
// Exit code 0 on success, 1 on failure, 2 on usage errors.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/program_usage.h"
#include "tools/qvpublish/patch_publisher.h"
#include "tools/qvpublish/progress_line.h"

namespace {

using namespace qvpublish;

constexpr char kProgram[] = "qvpublish-patch";
constexpr char kUsage[] =
    "usage: qvpublish-patch --old DIR --new DIR --out DIR --content-url URL\n"
    "                       [--patch-list PATH] [--from V] [--to V] [--section-limit N[K|M]]\n"
    "       qvpublish-patch --help | --version\n"
    "\n"
    "Publishes the update from one game version to the next in a content tree made\n"
    "by qvpublish: the update file, the patch server's lists and the patch-list text.\n"
    "  --old DIR, --new DIR   the game directories of the two versions\n"
    "  --out DIR              the content tree\n"
    "  --content-url URL      the content network's root, as given to qvpublish\n"
    "  --patch-list PATH      the patch-list text in the tree (default whelk/patch_list.txt)\n"
    "  --from V, --to V       check the versions (or name them where update.ini does not)\n"
    "  --section-limit N      the most data of one section, K or M (default 64M, at most 1G)\n"
    "Exit code 0 on success, 1 on failure, 2 on usage errors.\n";

int Usage(const char* problem) {
  return base::UsageError(kProgram, problem ? problem : "", kUsage);
}

bool ParseLimit(const std::string& text, uint32_t* limit) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  std::string unit(end);
  unsigned long long scale = unit.empty() ? 1 : unit == "K" ? 1024 : unit == "M" ? 1024 * 1024 : 0;
  if (end == text.c_str() || !scale || value == 0 || value * scale > 1024ull * 1024 * 1024)
    return false;
  *limit = static_cast<uint32_t>(value * scale);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  PatchPublisher::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](const char* name) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "qvpublish-patch: %s needs a value\n", name);
        std::exit(Usage(nullptr));
      }
      return argv[++i];
    };
    if (arg == "--old") {
      options.old_dir = value("--old");
    } else if (arg == "--new") {
      options.new_dir = value("--new");
    } else if (arg == "--out") {
      options.out = value("--out");
    } else if (arg == "--content-url") {
      options.content_url = value("--content-url");
    } else if (arg == "--patch-list") {
      options.patch_list = value("--patch-list");
    } else if (arg == "--from") {
      options.from_version = value("--from");
    } else if (arg == "--to") {
      options.to_version = value("--to");
    } else if (arg == "--section-limit") {
      if (!ParseLimit(value("--section-limit"), &options.builder.section_limit))
        return Usage("--section-limit is a positive number with an optional K or M, at most 1G");
    } else if (base::UsageRequest request = base::UsageRequestOf(arg);
               request != base::UsageRequest::kNone) {
      return base::AnswerUsageRequest(request, kProgram, kUsage);
    } else {
      return Usage(("unknown argument: " + arg).c_str());
    }
  }
  if (options.old_dir.empty() || options.new_dir.empty() || options.out.empty() ||
      options.content_url.empty()) {
    return Usage("--old, --new, --out and --content-url are required");
  }
  if (options.patch_list.empty() || options.patch_list.front() == '/' ||
      options.patch_list.find("..") != std::string::npos) {
    return Usage("--patch-list is a path inside the tree");
  }

  PatchPublisher::Result result;
  std::string error;
  if (!PatchPublisher(options).Publish(&result, &error)) {
    std::fprintf(stderr, "qvpublish-patch: %s\n", error.c_str());
    return 1;
  }
  int counts[4] = {};
  for (const PatchBuilder::FileChange& change : result.build.changes)
    ++counts[static_cast<int>(change.change)];
  std::printf(
      "update %s -> %s: %d modified, %d added, %d rewritten, %d unchanged, %d left behind\n",
      result.from_version.c_str(), result.to_version.c_str(), counts[0], counts[1], counts[2],
      result.build.unchanged, counts[3]);
  std::printf("%s: %s (%d sections, %s of data), md5 %s, at %s\n",
              PatchPublisher::UpdateFileName(result.to_version).c_str(),
              FormatBytes(result.size).c_str(), result.build.sections,
              FormatBytes(static_cast<int64_t>(result.build.data_bytes)).c_str(),
              result.md5.c_str(), result.content_address.c_str());
  return 0;
}
