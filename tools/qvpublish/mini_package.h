// The mini package: one archive under the content root and a line for it in
// the update server's version text "game_notice/minipkg_version":
//
//   <version> <file name> <size> <md5> 0
//
// The worker takes the last line whose file name holds "qvmini-2." and
// ".7z", so a new line goes at the end and replaces any earlier line for
// the same file name.
#ifndef TOOLS_QVPUBLISH_MINI_PACKAGE_H_
#define TOOLS_QVPUBLISH_MINI_PACKAGE_H_

#include <filesystem>
#include <string>

namespace qvpublish {

// Copies `archive` to `content_dir` and updates `version_text`. False with
// `error` set on failure.
bool PublishMiniPackage(const std::filesystem::path& archive,
                        const std::string& version,
                        const std::filesystem::path& content_dir,
                        const std::filesystem::path& version_text,
                        std::string* error);

}  // namespace qvpublish

#endif  // TOOLS_QVPUBLISH_MINI_PACKAGE_H_
