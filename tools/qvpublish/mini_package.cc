/*
 * Copies one archive into the content directory, sizing and hashing it on the way, and then
 * rewrites a text of package lines so that this archive's line stands last. A staging directory
 * that holds the archive alone lets PackageHasher, which works on directories, do the placing and
 * yield a single entry. The text is rewritten only after that has succeeded, so no new line names
 * an archive that failed to arrive.
 */
#include "tools/qvpublish/mini_package.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "tools/qvpublish/package_hasher.h"
#include "tools/qvpublish/server_list_writer.h"

namespace qvpublish {

namespace fs = std::filesystem;

bool PublishMiniPackage(const fs::path& archive,
                        const std::string& version,
                        const fs::path& content_dir,
                        const fs::path& version_text,
                        std::string* error) {
  const std::string name = archive.filename().string();
  // The fields of a line are split at blanks, so a space in either value would shift the size and
  // md5 behind it.
  if (name.find(' ') != std::string::npos || version.empty() ||
      version.find_first_of(" \r\n") != std::string::npos) {
    *error = "the mini package's name and version must not hold blanks";
    return false;
  }
  if (name.find("qvmini-2.") == std::string::npos || name.find(".7z") == std::string::npos) {
    std::fprintf(stderr,
                 "qvpublish: warning: %s lacks \"qvmini-2.\" or \".7z\"; the worker will not "
                 "choose it\n",
                 name.c_str());
  }

  // The hasher over a directory holding only the archive places and hashes it.
  std::error_code ec;
  fs::path staging = content_dir / (".qvpublish-mini-" + name);
  fs::remove_all(staging, ec);
  fs::create_directories(staging, ec);
  fs::copy_file(archive, staging / name, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    *error = "cannot read " + archive.string() + ": " + ec.message();
    fs::remove_all(staging, ec);
    return false;
  }
  PackageHasher::Options options;
  options.destination = content_dir;
  // A link is enough because staging is itself a copy: when the staging name is removed below, the
  // linked target keeps the data.
  options.placement = PackageHasher::Placement::kLink;
  std::vector<PublishedFile> files;
  bool ok = PackageHasher(options).Run(staging, &files, error);
  fs::remove_all(staging, ec);
  if (!ok || files.size() != 1)
    return false;

  std::string lines;
  {
    std::ifstream in(version_text);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string first, file_name;
      fields >> first >> file_name;
      if (!first.empty() && file_name != name)
        lines += line + "\n";
    }
  }
  lines += version + " " + name + " " + std::to_string(files[0].size) + " " + files[0].md5 + " 0\n";
  return WriteFileAtomically(version_text, lines, error);
}

}  // namespace qvpublish
