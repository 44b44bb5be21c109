// PackageHasher: reads every file of a game directory once, on several
// threads, computing its md5 (and the md5 of each part when a part size is
// given) while copying it into the content directory (or hard-linking it
// there).
//
//   PackageHasher::Options options;
//   options.destination = out / "content" / version;
//   std::vector<PublishedFile> files;
//   if (!PackageHasher(options).Run(game_dir, &files, &error)) ...
//
// Only regular files are published; symbolic links and special files are
// skipped with a warning (a client must never be told to create them).
//
// Thread: Run() blocks the calling thread, which reports progress; the
// work runs on the hasher's own threads.
#ifndef TOOLS_QVPUBLISH_PACKAGE_HASHER_H_
#define TOOLS_QVPUBLISH_PACKAGE_HASHER_H_

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qvpublish {

struct PublishedPart {
  std::string id;
  int64_t start = 0;
  int64_t length = 0;
  std::string md5;
};

struct PublishedFile {
  std::string name;  // relative, "/"-separated
  int64_t size = 0;
  std::string md5;  // lower-case hex
  std::vector<PublishedPart> parts;
};

class PackageHasher {
 public:
  enum class Placement { kNone, kCopy, kLink };

  struct Options {
    // Files larger than this get parts of this size; 0 for none.
    int64_t part_size = 0;
    Placement placement = Placement::kCopy;
    std::filesystem::path destination;
    // Worker threads; 0 for one per core.
    int jobs = 0;
  };

  // Called on Run()'s thread a few times a second, and once at the end.
  using Progress = std::function<
      void(int files_done, int files_total, int64_t bytes_done, int64_t bytes_total, bool last)>;

  explicit PackageHasher(Options options) : options_(std::move(options)) {}

  // The files in name order. False with `error` set when a file cannot be
  // read or placed.
  bool Run(const std::filesystem::path& game_dir,
           std::vector<PublishedFile>* files,
           std::string* error,
           const Progress& progress = {});

 private:
  Options options_;
};

}  // namespace qvpublish

#endif  // TOOLS_QVPUBLISH_PACKAGE_HASHER_H_
