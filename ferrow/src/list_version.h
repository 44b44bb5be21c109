// Versions of server file lists: the version carried in a list name
// ("qv2fix.2.0.1208.whelk.list" -> "2.0.1208") and dotted decimal versions
// with the comparison the resume rule uses.
//
//   ListVersion v = ListVersion::Parse(VersionOfListName(list_name));
//   if (v.IsValid() && ListVersion::Parse("2.0.1200").CompareTo(v) < 0) ...
//
// Thread: plain values and pure functions; any thread.
#ifndef FERROW_SRC_LIST_VERSION_H_
#define FERROW_SRC_LIST_VERSION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow {

// The list name with the first "/", then the first ".whelk.list", then the
// first "7z-installer-" and then the first "qv2fix." removed (each only
// once, in that order).
std::string VersionOfListName(std::string_view list_name);

class ListVersion {
 public:
  ListVersion() = default;

  // Pieces between dots are unsigned decimals that fit 32 bits, with no sign
  // or blanks, and the first one has no leading zero ("0" is fine, "01" is
  // not). An empty piece or any other failing piece gives an invalid
  // version (no components).
  static ListVersion Parse(std::string_view text);

  bool IsValid() const { return !components_.empty(); }
  const std::vector<uint32_t>& components() const { return components_; }

  // -1, 0 or 1; missing trailing components count as zero (1.2 == 1.2.0).
  int CompareTo(const ListVersion& other) const;

 private:
  std::vector<uint32_t> components_;
};

}  // namespace ferrow

#endif  // FERROW_SRC_LIST_VERSION_H_
