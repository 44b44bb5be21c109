/*
 * Turns dotted text into a list of numbers and orders such lists. An empty list stands for an
 * invalid version; it prints as "" and compares like a version of zeros. Both public comparisons
 * rest on CompareComponents, and the wildcard one adds a second pass over the prefix.
 */
#include "install/dotted_version.h"

#include <algorithm>

#include "base/strings/string_util.h"

bool DottedVersion::ParseComponents(std::string_view text, std::vector<uint32_t>* components) {
  std::vector<std::string> pieces = base::SplitString(text, ".", false, base::SplitResult::kKeepEmpty);
  for (size_t i = 0; i < pieces.size(); ++i) {
    unsigned value = 0;
    if (!base::StringToUint32(pieces[i], &value))
      return false;
    if (i == 0 && pieces[i] != std::to_string(value))
      return false;
    // Pieces read before a failing one stay in the output: Parse drops them,
    // CompareToWildcardString uses them.
    components->push_back(value);
  }
  return true;
}

DottedVersion DottedVersion::Parse(std::string_view text) {
  std::vector<uint32_t> components;
  if (!ParseComponents(text, &components))
    return DottedVersion();
  return DottedVersion(std::move(components));
}

std::string DottedVersion::ToString() const {
  std::string out;
  for (size_t i = 0; i < components_.size(); ++i) {
    if (i)
      out += '.';
    out += std::to_string(components_[i]);
  }
  return out;
}

namespace {

int CompareComponents(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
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

}  // namespace

int DottedVersion::CompareTo(const DottedVersion& other) const {
  return CompareComponents(components_, other.components_);
}

int DottedVersion::CompareToWildcardString(std::string_view text) const {
  constexpr std::string_view kWildcard = ".*";
  if (text.size() < kWildcard.size() || text.substr(text.size() - kWildcard.size()) != kWildcard)
    return CompareTo(Parse(text));
  std::vector<uint32_t> prefix;
  // The result is ignored on purpose of the prefix rule: "1.x.*" compares as "1.*", and "x.*"
  // leaves an empty prefix that matches every version.
  ParseComponents(text.substr(0, text.size() - kWildcard.size()), &prefix);
  if (CompareComponents(components_, prefix) == -1)
    return -1;
  // The version is not below the prefix here, so a differing shared component means it is above:
  // 5.0 against "4.*" gives 1. CompareComponents alone would also put 4.5 above 4, but only its
  // tail differs, so it matches.
  size_t shared = std::min(components_.size(), prefix.size());
  for (size_t i = 0; i < shared; ++i) {
    if (components_[i] != prefix[i])
      return 1;
  }
  return 0;
}
