// PatchPublisher: publishes the update from one game version to the next in
// the content tree that qvpublish writes, in the places the launcher and
// the download worker look for it:
//
//   content/patch/patch<v>.tw2     the update file; "<content url>/patch" is
//                                  the content address of every patch (the
//                                  worker downloads all patches of one job
//                                  from the address the first one names)
//   whelk/kaldorpatch<v>.tw2.data  version list the worker fetches first
//                                  from the patch server ("/whelk/")
//   whelk/<v>.whelk.list           gzip file list naming the update file
//                                  (the worker reports <v> as the version)
//   <patch list>                   the patch-list text game installations
//                                  read through update.ini's UpdateURL:
//                                  "<version> <md5 of its update file>" per
//                                  line, oldest first
//
// Updates chain: each one applies to installations of the version before
// it, so a new update must start from the patch list's last version. The
// patch list is written last, so no installation learns of an update whose
// files are not in place yet.
//
// Thread: Publish() blocks the calling thread.
#ifndef TOOLS_QVPUBLISH_PATCH_PUBLISHER_H_
#define TOOLS_QVPUBLISH_PATCH_PUBLISHER_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/qvpublish/patch_builder.h"

namespace qvpublish {

class PatchPublisher {
 public:
  struct Options {
    std::filesystem::path old_dir;
    std::filesystem::path new_dir;
    std::filesystem::path out;
    std::string content_url;
    // Relative to `out`.
    std::string patch_list = "whelk/patch_list.txt";
    // Taken from each directory's update.ini ([Setting] Version) when empty.
    std::string from_version;
    std::string to_version;
    PatchBuilder::Options builder;
  };

  struct Result {
    std::string from_version;
    std::string to_version;
    PatchBuilder::Result build;
    int64_t size = 0;
    std::string md5;
    std::string content_address;
  };

  static std::string UpdateFileName(const std::string& version);
  static std::string VersionListName(const std::string& version);
  static std::string FileListName(const std::string& version);

  // The versions a patch-list text lists, in order, read as the launcher
  // reads them (two fields, no "#" in the first).
  static std::vector<std::string> ListedVersions(const std::string& text);

  // `text` with the update to `to` appended (`note` as its second field).
  // False with `error` set when `to` cannot be an update's version (three
  // numbers that its version stamp keeps apart), is not newer than `from`,
  // is listed already, or when the list's last version is not `from`.
  static bool AppendToPatchList(const std::string& text, const std::string& from,
                                const std::string& to, const std::string& note,
                                std::string* updated, std::string* error);

  explicit PatchPublisher(Options options);

  bool Publish(Result* result, std::string* error);

 private:
  Options options_;
};

}  // namespace qvpublish

#endif  // TOOLS_QVPUBLISH_PATCH_PUBLISHER_H_
