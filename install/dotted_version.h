// Dotted decimal versions ("1.2.3") as the game's update.ini and the patch
// list write them, with the comparison rules the install decision uses.
//
//   DottedVersion installed = DottedVersion::Parse("1.2.3");
//   installed.CompareTo(DottedVersion::Parse("1.2.3.0"));   // 0
//   installed.CompareToWildcardString("1.2.*");              // 0: not newer
#ifndef INSTALL_DOTTED_VERSION_H_
#define INSTALL_DOTTED_VERSION_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class DottedVersion {
 public:
  DottedVersion() = default;
  explicit DottedVersion(std::vector<uint32_t> components) : components_(std::move(components)) {}

  // Every piece between dots must be an unsigned decimal that fits 32 bits,
  // with no sign or blanks; the first piece also has no leading zero ("0" is
  // fine, "01" is not). Any failing piece gives an invalid version.
  static DottedVersion Parse(std::string_view text);

  bool IsValid() const { return !components_.empty(); }
  const std::vector<uint32_t>& components() const { return components_; }
  std::string ToString() const;

  // -1, 0 or 1. Missing trailing components count as zero (1.2 == 1.2.0.0).
  int CompareTo(const DottedVersion& other) const;

  // Compares with a patch-list entry that may end in ".*": the entry "4.*"
  // matches every 4.x (0), is newer than 3.9 (-1) and older than 5.0 (1).
  int CompareToWildcardString(std::string_view text) const;

 private:
  // Reads pieces until the first failing one; returns whether all passed.
  static bool ParseComponents(std::string_view text, std::vector<uint32_t>* components);

  std::vector<uint32_t> components_;
};

#endif  // INSTALL_DOTTED_VERSION_H_
