// The packages the download worker asks for by kind, and the names their
// server documents have: the version list the worker fetches first (data
// name, at the fast-download server's root) and the file list it names.
// The worker derives the package version from the list name, so the names
// must keep these forms.
#ifndef TOOLS_QVPUBLISH_PACKAGE_KINDS_H_
#define TOOLS_QVPUBLISH_PACKAGE_KINDS_H_

#include <string>

namespace qvpublish {

struct PackageKind {
  int kind;
  const char* data_name;    // version list
  const char* list_prefix;  // file list: prefix + version + ".whelk.list"

  std::string ListName(const std::string& version) const {
    return list_prefix + version + ".whelk.list";
  }
};

// Kind 6 (the full package of the launcher), kind 4, and every other kind.
inline constexpr PackageKind kPackageKinds[] = {
    {6, "qv4fix.data", "qv4fix-"},
    {4, "qv2fix.data", "qv2fix."},
    {1, "qv3_setup.exe.data", "7z-installer-"},
};

// The entry for `kind`; kinds without their own list share kind 1's.
inline const PackageKind& PackageKindFor(int kind) {
  for (const PackageKind& entry : kPackageKinds) {
    if (entry.kind == kind)
      return entry;
  }
  return kPackageKinds[2];
}

}  // namespace qvpublish

#endif  // TOOLS_QVPUBLISH_PACKAGE_KINDS_H_
