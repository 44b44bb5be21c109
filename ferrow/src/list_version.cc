#include "ferrow/src/list_version.h"

#include <algorithm>

#include "base/strings/string_util.h"

namespace ferrow {

namespace {

void EraseFirst(std::string* text, std::string_view what) {
  size_t pos = text->find(what);
  if (pos != std::string::npos)
    text->erase(pos, what.size());
}

}  // namespace

std::string VersionOfListName(std::string_view list_name) {
  std::string version(list_name);
  EraseFirst(&version, "/");
  EraseFirst(&version, ".whelk.list");
  EraseFirst(&version, "7z-installer-");
  EraseFirst(&version, "qv2fix.");
  return version;
}

ListVersion ListVersion::Parse(std::string_view text) {
  ListVersion version;
  std::vector<std::string> pieces =
      base::SplitString(text, ".", false, base::SplitResult::kKeepEmpty);
  for (size_t i = 0; i < pieces.size(); ++i) {
    unsigned value = 0;
    if (!base::StringToUint32(pieces[i], &value) || (i == 0 && pieces[i] != std::to_string(value)))
      return ListVersion();
    version.components_.push_back(value);
  }
  return version;
}

int ListVersion::CompareTo(const ListVersion& other) const {
  const std::vector<uint32_t>& a = components_;
  const std::vector<uint32_t>& b = other.components_;
  size_t shared = std::min(a.size(), b.size());
  for (size_t i = 0; i < shared; ++i) {
    if (a[i] != b[i])
      return a[i] < b[i] ? -1 : 1;
  }
  for (size_t i = shared; i < a.size(); ++i) {
    if (a[i] != 0)
      return 1;
  }
  for (size_t i = shared; i < b.size(); ++i) {
    if (b[i] != 0)
      return -1;
  }
  return 0;
}

}  // namespace ferrow
