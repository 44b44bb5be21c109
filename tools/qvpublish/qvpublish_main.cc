// qvpublish: turns a game directory into the content tree the download
// worker downloads from, served as is by the local content server.
//
//   qvpublish --game DIR --out DIR --content-url URL [--game-version V]
//             [--kind 6|4|1]... [--part-size N[K|M|G]] [--link] [--jobs N]
//   qvpublish --out DIR --mini-package FILE --mini-version V
//   qvpublish --help | --version
//
// Tree (paths relative to --out, which the server serves at its root):
//   <data name>                 version list of each kind (qv4fix.data,
//                               qv2fix.data, qv3_setup.exe.data)
//   <list name>                 gzip file list, e.g. qv4fix-2.0.1208.whelk.list
//   content/<version>/...       the game's files; --content-url + "/" +
//                               version is the content address in the lists
//   content/<mini package>      the mini package
//   game_notice/minipkg_version the mini package's version text
//
// Older versions stay in the tree, so a worker can resume one it started.
// The version lists are written last: a client never sees a list that names
// files not yet in place.
//
// Exit code 0 on success, 1 on failure, 2 on usage errors.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/program_usage.h"
#include "platform/ini_file.h"
#include "tools/qvpublish/mini_package.h"
#include "tools/qvpublish/package_hasher.h"
#include "tools/qvpublish/package_kinds.h"
#include "tools/qvpublish/progress_line.h"
#include "tools/qvpublish/server_list_writer.h"

namespace {

namespace fs = std::filesystem;
using namespace qvpublish;

// Filled by main and read by Publish. An empty path or string means the option was not given;
// `game` and `mini_package` each switch on their own half of Publish, and both may be set in one
// run.
struct Options {
  fs::path game;
  fs::path out;
  std::string content_url;
  std::string version;
  std::vector<int> kinds;
  // 0 means --part-size was not given; ParseSize refuses 0 as an explicit value, so the two cannot
  // be confused.
  int64_t part_size = 0;
  bool link = false;
  int jobs = 0;
  fs::path mini_package;
  std::string mini_version;
};

constexpr char kProgram[] = "qvpublish";
constexpr char kUsage[] =
    "usage: qvpublish --game DIR --out DIR --content-url URL [--game-version V]\n"
    "                 [--kind 6|4|1]... [--part-size N[K|M|G]] [--link] [--jobs N]\n"
    "       qvpublish --out DIR --mini-package FILE --mini-version V\n"
    "       qvpublish --help | --version\n"
    "\n"
    "Turns a game directory into the content tree the download worker reads:\n"
    "version lists, gzip file lists, the content files under content/<version>/.\n"
    "  --game DIR          the game directory (its update.ini names the version)\n"
    "  --out DIR           the content tree, served at the content server's root\n"
    "  --content-url URL   the address of <out>/content as players reach it\n"
    "  --game-version V    the version when update.ini does not name it\n"
    "  --kind 6|4|1        the package kinds to list (default 6); repeatable\n"
    "  --part-size N       split files larger than N bytes into parts (K, M, G)\n"
    "  --link              hard-link the content files instead of copying them\n"
    "  --jobs N            hashing threads (default: one per core)\n"
    "  --mini-package FILE, --mini-version V   publish the mini package\n"
    "Exit code 0 on success, 1 on failure, 2 on usage errors.\n";

// Hands back the exit code of base::UsageError so that callers can return it directly. A null
// `problem` becomes an empty text, for the case where the message has already been printed.
int Usage(const char* problem) {
  return base::UsageError(kProgram, problem ? problem : "", kUsage);
}

// Reads a decimal number with an optional upper-case unit: "64K" gives 64 * 1024 = 65536, while
// "64k", "64KB" and "0" are refused. `size` is written only on success.
bool ParseSize(const std::string& text, int64_t* size) {
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  // strtoll leaves `end` at the start of the text when it finds no digits, which is how a lone "K"
  // is told from a number.
  if (end == text.c_str() || value <= 0)
    return false;
  std::string unit(end);
  // What follows the digits must be nothing or exactly one unit letter; a scale of 0 marks
  // everything else.
  int64_t scale = unit.empty()  ? 1
                  : unit == "K" ? 1024
                  : unit == "M" ? 1024 * 1024
                  : unit == "G" ? 1024LL * 1024 * 1024
                                : 0;
  if (!scale)
    return false;
  *size = value * scale;
  return true;
}

// Version texts become path components and list names.
bool IsPlainVersion(const std::string& version) {
  // The character set has no slash, so the text stays a single path component. "." and ".."
  // consist of permitted characters and are ruled out by name, because content/. and content/..
  // would be the content directory itself and its parent.
  return !version.empty() && version != "." && version != ".." &&
         version.find_first_not_of(
             "0123456789.-_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
             std::string::npos;
}

// Stops at the first failure and leaves what was already written in place. Usage problems found
// here, such as an unusable version, give the usage exit code and not 1.
int Publish(const Options& options) {
  std::string error;
  if (!options.game.empty()) {
    std::string version = options.version;
    // The command line wins, and update.ini is opened only when no version was given there. If the
    // file cannot be loaded or lacks the key, the text stays empty and IsPlainVersion refuses it
    // below.
    if (version.empty()) {
      std::optional<platform::IniFile> ini = platform::IniFile::Load(options.game / "update.ini");
      if (ini)
        version = ini->Get("Setting", "Version").value_or("");
    }
    if (!IsPlainVersion(version))
      return Usage(
          "a version is needed (--game-version, or Version in update.ini), made of letters, "
          "digits, '.', '-', '_'");

    PackageHasher::Options hasher_options;
    hasher_options.part_size = options.part_size;
    hasher_options.placement =
        options.link ? PackageHasher::Placement::kLink : PackageHasher::Placement::kCopy;
    hasher_options.destination = options.out / "content" / version;
    hasher_options.jobs = options.jobs;
    ProgressLine line;
    // Holds `line` by reference, so it must not be called after this block ends. The call with
    // `last` set goes to Finish, which ends the line so that later messages start on a fresh one.
    auto progress = [&line](int files_done, int files_total, int64_t bytes_done,
                            int64_t bytes_total, bool last) {
      std::string text = "hashing " + std::to_string(files_done) + "/" +
                         std::to_string(files_total) + " files, " + FormatBytes(bytes_done) +
                         " of " + FormatBytes(bytes_total);
      if (last)
        line.Finish(text);
      else
        line.Update(text);
    };
    std::vector<PublishedFile> files;
    if (!PackageHasher(hasher_options).Run(options.game, &files, &error, progress)) {
      std::fprintf(stderr, "qvpublish: %s\n", error.c_str());
      return 1;
    }
    // An empty file does not fail the run and stays in the list; the operator is only told that
    // players will not receive it.
    for (const PublishedFile& file : files) {
      if (file.size == 0)
        std::fprintf(stderr, "qvpublish: warning: %s is empty; the worker skips empty files\n",
                     file.name.c_str());
    }

    // One compressed list serves all requested kinds, since they differ in the name of the list
    // and not in the files it holds.
    std::string gzip;
    if (!GzipText(FileListXml(version, files), &gzip)) {
      std::fprintf(stderr, "qvpublish: gzip failed\n");
      return 1;
    }
    std::string content_url = options.content_url;
    // Trailing slashes are removed so that the join below has exactly one: an address ending in
    // "content//" becomes "content/2.0.1208".
    while (!content_url.empty() && content_url.back() == '/')
      content_url.pop_back();
    const std::string content_address = content_url + "/" + version;
    // The default is applied here and not in Options, so that a single --kind 4 gives kind 4 alone
    // instead of adding it to 6.
    std::vector<int> kinds = options.kinds.empty() ? std::vector<int>{6} : options.kinds;
    // Two loops and not one: with kinds 6 and 4, both file lists are in place before either
    // version list is replaced, so a failed write here leaves the previous version lists
    // untouched. A repeated kind just writes the same bytes again.
    for (int kind : kinds) {
      const PackageKind& package = PackageKindFor(kind);
      if (!WriteFileAtomically(options.out / package.ListName(version), gzip, &error)) {
        std::fprintf(stderr, "qvpublish: %s\n", error.c_str());
        return 1;
      }
    }
    for (int kind : kinds) {
      const PackageKind& package = PackageKindFor(kind);
      // This replacement makes the new version current for the kind. `data_name` carries no
      // version and is overwritten with each publication, while ListName includes the version, so
      // lists of other versions keep their own files.
      if (!WriteFileAtomically(options.out / package.data_name,
                               VersionListXml(content_address, package.ListName(version)),
                               &error)) {
        std::fprintf(stderr, "qvpublish: %s\n", error.c_str());
        return 1;
      }
      std::printf("kind %d: %s -> %s (%zu files) at %s\n", kind, package.data_name,
                  package.ListName(version).c_str(), files.size(), content_address.c_str());
    }
  }
  // Independent of the block above: with both --game and --mini-package given, this runs once the
  // game is published, and is not reached if that failed.
  if (!options.mini_package.empty()) {
    if (!PublishMiniPackage(options.mini_package, options.mini_version, options.out / "content",
                            options.out / "game_notice" / "minipkg_version", &error)) {
      std::fprintf(stderr, "qvpublish: %s\n", error.c_str());
      return 1;
    }
    std::printf("mini package %s, version %s\n", options.mini_package.filename().c_str(),
                options.mini_version.c_str());
  }
  return 0;
}

}  // namespace

// Reads the arguments from left to right, then checks which of them belong together, then hands
// over to Publish. A repeated option keeps its last value, except that --kind adds to a list.
int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Captures `i` by reference and moves it onto the value, so that the loop does not take the
    // value for the next option. The following argument is taken as it stands, even if it begins
    // with dashes.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "qvpublish: %s needs a value\n", name);
        // Exits the process, because a return here would only leave the lambda and parsing would
        // go on without a value.
        std::exit(Usage(nullptr));
      }
      return argv[++i];
    };
    if (arg == "--game") {
      options.game = value("--game");
    } else if (arg == "--out") {
      options.out = value("--out");
    } else if (arg == "--content-url") {
      options.content_url = value("--content-url");
    } else if (arg == "--game-version") {
      options.version = value("--game-version");
    } else if (arg == "--kind") {
      std::string kind = value("--kind");
      // Compared as text, so "06" or "6x" is refused and atoi below sees just one of three known
      // digits.
      if (kind != "6" && kind != "4" && kind != "1")
        return Usage("--kind is 6, 4 or 1 (every other kind reads kind 1's list)");
      options.kinds.push_back(std::atoi(kind.c_str()));
    } else if (arg == "--part-size") {
      if (!ParseSize(value("--part-size"), &options.part_size))
        return Usage("--part-size is a positive number with an optional K, M or G");
    } else if (arg == "--link") {
      options.link = true;
    } else if (arg == "--jobs") {
      // Text without a leading number gives 0, which is the same as leaving --jobs out.
      options.jobs = std::atoi(value("--jobs"));
    } else if (arg == "--mini-package") {
      options.mini_package = value("--mini-package");
    } else if (arg == "--mini-version") {
      options.mini_version = value("--mini-version");
    } else if (base::UsageRequest request = base::UsageRequestOf(arg);
               request != base::UsageRequest::kNone) {
      // Answered as soon as it is met, before the required options are checked, so "qvpublish
      // --help" works on its own.
      return base::AnswerUsageRequest(request, kProgram, kUsage);
    } else {
      return Usage(("unknown argument: " + arg).c_str());
    }
  }
  // The combinations are checked only after the loop because the options may come in any order.
  if (options.out.empty())
    return Usage("--out is required");
  if (options.game.empty() && options.mini_package.empty())
    return Usage("nothing to publish: give --game or --mini-package");
  if (!options.game.empty() && options.content_url.empty())
    return Usage("--content-url is required with --game");
  if (!options.mini_package.empty() && options.mini_version.empty())
    return Usage("--mini-version is required with --mini-package");
  return Publish(options);
}
