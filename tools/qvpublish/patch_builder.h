// PatchBuilder: makes the update file that moves a game from one published
// version to the next, from the two versions' game directories.
//
//   PatchBuilder::Result result;
//   std::string error;
//   if (!PatchBuilder({}).Build(old_dir, new_dir, PackPatchVersion("1.0.2"),
//                               "patch1.0.2.tw2", &result, &error)) ...
//
// For every regular file of the new directory, in name order:
//   - same bytes as before: nothing;
//   - changed, with most of its bytes where they were: a modify section whose
//     edits overwrite only the changed runs (runs closer than an edit
//     record's own 8 bytes are merged), cut or extended to the new length;
//   - new, or changed so much that rewriting it is as cheap (bytes moved,
//     inserted or removed mid-file): an add section with the whole file.
//     An existing file with an execute bit is rewritten through a modify
//     section instead, so the player's copy keeps its mode (added files are
//     created without one);
//   - files only in the old directory stay on the players' disks: the
//     format cannot remove a file. They are listed in the result.
// The root's update.ini, which carries the installed version, comes last:
// a run that fails half-way leaves the old version in place, so the
// launcher applies the same file again next time.
//
// No section holds more than Options::section_limit data bytes: the
// launcher holds one whole section in memory while applying it. A larger
// added file continues in modify sections that extend it; a long edit list
// is split over several modify sections, and only the last one cuts the
// file to its new length. Files are read in blocks, never whole.
//
// Thread: Build() blocks the calling thread; one instance per run.
#ifndef TOOLS_QVPUBLISH_PATCH_BUILDER_H_
#define TOOLS_QVPUBLISH_PATCH_BUILDER_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qvpublish {

class PatchBuilder {
 public:
  struct Options {
    // Most data bytes (edit list or file content) in one section.
    uint32_t section_limit = 64u << 20;
    // bzip2 block size, 1 to 9 (× 100 kB).
    int block_size_100k = 9;
  };

  enum class Change { kModified, kAdded, kRewritten, kLeftBehind };

  struct FileChange {
    std::string name;  // relative, "/"-separated
    Change change = Change::kModified;
    uint64_t data_bytes = 0;  // edit-list or content bytes in the payload
    int sections = 0;
  };

  struct Result {
    // Changed and added files in the payload's order (name order, update.ini
    // last), then the files left behind.
    std::vector<FileChange> changes;
    int unchanged = 0;
    int sections = 0;
    uint64_t data_bytes = 0;
  };

  explicit PatchBuilder(Options options);

  // Writes the update file stamped `version_stamp` to `update_file`. False
  // with `error` set when a directory or file cannot be read, a name cannot
  // be carried (not UTF-8, holds a backslash), a file is 4 GiB or larger, or
  // the update file cannot be written (nothing is left at `update_file`).
  bool Build(const std::filesystem::path& old_dir, const std::filesystem::path& new_dir,
             uint32_t version_stamp, const std::filesystem::path& update_file, Result* result,
             std::string* error);

 private:
  Options options_;
};

}  // namespace qvpublish

#endif  // TOOLS_QVPUBLISH_PATCH_BUILDER_H_
