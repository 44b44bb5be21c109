// PathGuard: keeps every file the engine writes inside the job's root. File
// paths arrive from server file lists through the worker; a path that is
// absolute, holds a ".." component or leads out of the root through a
// symbolic link is refused, so a hostile list cannot overwrite files
// elsewhere on the player's disk. Backslashes count as separators, as they
// do in the Windows-made lists, so "..\\x" is refused as well.
//
// Folders already resolved are remembered (a game has tens of thousands of
// files in a few hundred folders), so the guard assumes the tree does not
// change under it while it is used: one guard per job's path checks.
//
// Lives on the job thread; reads the file system but never changes it.
#ifndef FERROW_SDK_PATH_GUARD_H_
#define FERROW_SDK_PATH_GUARD_H_

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ferrow_sdk {

class PathGuard {
 public:
  PathGuard() = default;

  // Takes the root (made absolute and symlink-free; it must exist). Returns
  // false with `error` when it cannot be resolved.
  bool Init(const std::filesystem::path& root, std::string* error);
  const std::filesystem::path& root() const { return root_; }

  // The absolute path `relative` names below the root, with the symbolic
  // links on its way resolved, and whether something is there now; false
  // with `error` when it must be refused.
  bool Resolve(std::string_view relative,
               std::filesystem::path* target,
               bool* exists,
               std::string* error);

  // The lexical rule alone: splits `relative` into its components, dropping
  // empty and "." ones; false for absolute paths, drive letters and "..".
  static bool SplitRelative(std::string_view relative,
                            std::vector<std::string>* components,
                            std::string* error);

 private:
  bool IsInsideRoot(const std::filesystem::path& path) const;

  struct Folder {
    std::filesystem::path path;  // resolved, inside the root
    bool exists = false;         // false: neither it nor anything below it exists
  };

  std::filesystem::path root_;
  // Parent folders resolved so far, by their components joined with '/'.
  std::unordered_map<std::string, Folder> folders_;
};

}  // namespace ferrow_sdk

#endif  // FERROW_SDK_PATH_GUARD_H_
