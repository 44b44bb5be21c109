/*
 * Strips known decorations from a list name; unrecognised text stays, so
 * "qv4fix-2.0.1208.whelk.list" yields "qv4fix-2.0.1208", which ListVersion rejects as a version.
 */
#include "ferrow/src/list_version.h"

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

}  // namespace ferrow
