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

#include <string>
#include <string_view>

#include "install/dotted_version.h"

namespace ferrow {

// The list name with the first "/", then the first ".whelk.list", then the
// first "7z-installer-" and then the first "qv2fix." removed (each only
// once, in that order).
std::string VersionOfListName(std::string_view list_name);

// Dotted decimal versions compare as the launcher's installed versions do.
using ListVersion = ::DottedVersion;

}  // namespace ferrow

#endif  // FERROW_SRC_LIST_VERSION_H_
