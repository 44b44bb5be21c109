/*
 * Turns a relative path into an absolute one below a fixed root, or refuses it. Resolve() applies
 * the lexical rule of SplitRelative(), then walks the components on disk from root_, replacing
 * symbolic links by their targets and testing those against the root. The resolved parent folder
 * is kept in folders_, so later paths in it skip the walk down to it. Init() has to succeed first,
 * since both the walk and the test start from root_.
 */
#include "ferrow_sdk/path_guard.h"

namespace ferrow_sdk {

namespace fs = std::filesystem;

namespace {

// Follows `path` through every symbolic link, also a dangling one (whose
// target may be created later, outside the root).
bool FollowLinks(fs::path path, fs::path* resolved) {
  // The hop limit turns a loop of links (a to b, b to a) into a refusal.
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_symlink(status)) {
      *resolved = fs::weakly_canonical(path, ec);
      return !ec;
    }
    fs::path link = fs::read_symlink(path, ec);
    if (ec)
      return false;
    // A relative target counts from the folder that holds the link: `../b` in `/r/a/link` becomes
    // `/r/b`.
    path = (link.is_absolute() ? link : path.parent_path() / link).lexically_normal();
    if (!path.has_filename())
      path = path.parent_path();
    // Only the parent is made canonical. The last name may itself be a link, even a dangling one,
    // so it is left for the next hop to examine.
    fs::path parent = fs::weakly_canonical(path.parent_path(), ec);
    if (ec)
      return false;
    path = parent / path.filename();
  }
  return false;
}

}  // namespace

bool PathGuard::SplitRelative(std::string_view relative,
                              std::vector<std::string>* components,
                              std::string* error) {
  components->clear();
  if (relative.empty()) {
    *error = "refused: empty path";
    return false;
  }
  if (relative[0] == '/' || relative[0] == '\\') {
    *error = "refused: absolute path";
    return false;
  }
  if (relative.size() >= 2 && relative[1] == ':' &&
      ((relative[0] >= 'A' && relative[0] <= 'Z') || (relative[0] >= 'a' && relative[0] <= 'z'))) {
    *error = "refused: absolute path";
    return false;
  }
  // Empty parts come from doubled or trailing separators: `./data//x` splits into ".", "data", ""
  // and "x", of which "data" and "x" are kept.
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos)
      end = relative.size();
    std::string_view part = relative.substr(start, end - start);
    if (part == "..") {
      *error = "refused: path with a \"..\" component";
      return false;
    }
    if (!part.empty() && part != ".")
      components->emplace_back(part);
    start = end + 1;
  }
  if (components->empty()) {
    *error = "refused: path names no file";
    return false;
  }
  return true;
}

bool PathGuard::Init(const fs::path& root, std::string* error) {
  std::error_code ec;
  fs::path absolute = fs::absolute(root, ec);
  if (!ec)
    root_ = fs::canonical(absolute, ec);
  if (ec) {
    *error = "cannot resolve root " + root.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Compares whole components, not text: with root `/g/a`, the path `/g/ab/x` fails at `ab` although
// the strings share a prefix.
bool PathGuard::IsInsideRoot(const fs::path& path) const {
  auto root_it = root_.begin();
  auto it = path.begin();
  for (; root_it != root_.end(); ++root_it, ++it) {
    if (it == path.end() || *it != *root_it)
      return false;
  }
  return it != path.end();  // strictly below the root
}

bool PathGuard::Resolve(std::string_view relative,
                        fs::path* target,
                        bool* exists,
                        std::string* error) {
  std::vector<std::string> components;
  if (!SplitRelative(relative, &components, error))
    return false;
  const size_t last = components.size() - 1;
  std::string parent_key;
  // The key is built from the split components, so `data\new\x` and `data/new/y` share the entry
  // `data/new`. A file directly in the root has an empty key, which is never stored.
  for (size_t i = 0; i < last; ++i) {
    if (i)
      parent_key.push_back('/');
    parent_key += components[i];
  }
  fs::path current = root_;
  size_t i = 0;
  auto found = folders_.find(parent_key);
  if (found != folders_.end()) {
    // A folder known to be missing is answered without touching the disk.
    if (!found->second.exists) {
      *target = found->second.path / components[last];
      *exists = false;
      return true;
    }
    current = found->second.path;
    i = last;
  }
  bool there = true;
  for (; i < components.size(); ++i) {
    fs::path next = current / components[i];
    std::error_code ec;
    fs::file_status info = fs::symlink_status(next, ec);
    if (ec) {
      // Nothing exists from here on; what the engine creates stays below
      // `current`, which is inside the root.
      for (size_t j = i + 1; j < components.size(); ++j)
        next /= components[j];
      // With `new` missing, `new/dir/x` stores `new/dir` as absent, so its next file takes the
      // short way above.
      if (i < last)
        folders_[parent_key] = Folder{next.parent_path(), false};
      *target = next;
      *exists = false;
      return true;
    }
    there = true;
    if (fs::is_symlink(info)) {
      fs::path resolved;
      if (!FollowLinks(next, &resolved) || !IsInsideRoot(resolved)) {
        *error = "refused: path leads out of the root through a symbolic link";
        return false;
      }
      next = resolved;
      // A link may point to a place inside the root that does not exist yet; `there` then turns
      // false, and the type checks below are skipped.
      info = fs::symlink_status(next, ec);
      there = !ec;
    }
    if (there && i < last && !fs::is_directory(info)) {
      *error = "refused: a parent of the path is not a directory";
      return false;
    }
    if (there && i == last && fs::is_directory(info)) {
      *error = "refused: path names a directory";
      return false;
    }
    // Stored only after the link and directory checks, so a refused folder is never remembered and
    // is checked again next time.
    if (i + 1 == last)
      folders_[parent_key] = Folder{next, there};
    current = next;
  }
  *target = current;
  *exists = there;
  return true;
}

}  // namespace ferrow_sdk
