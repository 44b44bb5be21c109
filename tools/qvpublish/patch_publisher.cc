/*
 * Publishes one update in three stages: check, build, announce. The versions come from the options
 * or from each directory's update.ini, and the step between them is tried against the current
 * patch list before anything is written. The update file is then built under a temporary name,
 * measured and hashed there, and renamed into place. Its size and md5 go into the file list, the
 * version list points to that list, and the patch list is written at the very end.
 * AppendToPatchList() runs twice on the same list text: first as a check with a placeholder, then
 * with the real md5.
 */
#include "tools/qvpublish/patch_publisher.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "ferrow_sdk/md5_hasher.h"
#include "install/dotted_version.h"
#include "install/install_state.h"
#include "platform/ini_file.h"
#include "tools/qvpublish/server_list_writer.h"
#include "update_file/update_file_format.h"

namespace qvpublish {

namespace {

namespace fs = std::filesystem;

// Used both as a directory below content/ and as the last part of the content address, so the two
// stay in step.
constexpr char kContentFolder[] = "patch";
constexpr char kServerFolder[] = "whelk";
// Starts a list that does not exist yet. The leading "#" keeps the line from being read as an
// entry.
constexpr char kPatchListHeader[] =
    "# Ardune3 updates, oldest first: version, md5 of its update file\n";

// Counts the size from the same bytes it hashes, so the two values in the file list describe one
// reading of the file.
bool Md5OfFile(const fs::path& path, int64_t* size, std::string* md5, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path.string();
    return false;
  }
  ferrow_sdk::Md5Hasher hasher;
  std::string block(1 << 20, '\0');
  *size = 0;
  while (in) {
    // The last read usually comes up short and fails the stream, yet gcount() still tells how much
    // arrived. Those bytes are hashed before the loop tests the stream again: 2.5 MiB is read as
    // 1, 1 and 0.5 MiB.
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    const std::streamsize got = in.gcount();
    if (got > 0)
      hasher.Update(block.data(), static_cast<size_t>(got));
    *size += got;
  }
  // Reaching the end also fails the stream; only bad() means that reading itself went wrong.
  if (in.bad()) {
    *error = "cannot read " + path.string();
    return false;
  }
  *md5 = hasher.HexDigest();
  return true;
}

// The version a game directory's update.ini names, checked against the one
// given on the command line (either may be missing, not both).
bool ResolveVersion(const fs::path& dir, const std::string& given, std::string* version,
                    std::string* error) {
  std::optional<platform::IniFile> ini = platform::IniFile::Load(dir / "update.ini");
  // A missing file, section or key all end up as an empty string, which counts as "not listed"
  // below.
  std::string listed = ini ? ini->Get("Setting", "Version").value_or("") : "";
  if (!given.empty() && !listed.empty() && given != listed) {
    // Installations read their version from this file: an update whose
    // update.ini names another version would be fetched again and again.
    *error = (dir / "update.ini").string() + " names version " + listed + ", not " + given;
    return false;
  }
  *version = given.empty() ? listed : given;
  if (version->empty()) {
    *error = "no version for " + dir.string() + " (update.ini [Setting] Version, or give one)";
    return false;
  }
  return true;
}

// A file that does not exist reads as empty text; for the patch list that means the first update
// is being published.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string PatchPublisher::UpdateFileName(const std::string& version) {
  return "patch" + version + ".tw2";
}

std::string PatchPublisher::VersionListName(const std::string& version) {
  return "kaldorpatch" + version + ".tw2.data";
}

std::string PatchPublisher::FileListName(const std::string& version) {
  return version + ".whelk.list";
}

std::vector<std::string> PatchPublisher::ListedVersions(const std::string& text) {
  return ParsePatchListVersions(text);
}

// Works on text alone and touches no file. `updated` is set only after every check has passed.
bool PatchPublisher::AppendToPatchList(const std::string& text, const std::string& from,
                                       const std::string& to, const std::string& note,
                                       std::string* updated, std::string* error) {
  const DottedVersion to_version = DottedVersion::Parse(to);
  const std::vector<uint32_t>& c = to_version.components();
  // The update file's stamp keeps 8, 8 and 16 bits of the three numbers;
  // versions beyond that would share a stamp with another one.
  if (c.size() != 3 || c[0] > 0xFF || c[1] > 0xFF || c[2] > 0xFFFF) {
    *error = "an update's version is three numbers up to 255.255.65535: " + to;
    return false;
  }
  const DottedVersion from_version = DottedVersion::Parse(from);
  if (!from_version.IsValid() || from_version.CompareTo(to_version) >= 0) {
    *error = "the update must lead from an older version: " + from + " -> " + to;
    return false;
  }
  // A space in the note would give the line a third field, and the reader takes only lines of two
  // fields as entries.
  if (note.empty() || note.find_first_of(" \t\r\n") != std::string::npos) {
    *error = "the patch list's second field must be one word";
    return false;
  }
  const std::vector<std::string> listed = ListedVersions(text);
  // The whole list is searched, not just its end, and before the chain is checked. For 1.0.1 ->
  // 1.0.2 on a list that ends at 1.0.2, the message is therefore "listed already" and not that the
  // chain does not fit.
  for (const std::string& version : listed) {
    const DottedVersion entry = DottedVersion::Parse(version);
    if (entry.IsValid() && entry.CompareTo(to_version) == 0) {
      *error = "version " + to + " is listed already";
      return false;
    }
  }
  // An empty list accepts any starting version, as there is no chain to continue yet.
  if (!listed.empty()) {
    const DottedVersion last = DottedVersion::Parse(listed.back());
    if (!last.IsValid() || last.CompareTo(from_version) != 0) {
      *error = "the patch list ends at " + listed.back() + ": an update from " + from +
               " would be applied to installations of " + listed.back();
      return false;
    }
  }
  *updated = text.empty() ? kPatchListHeader : text;
  // Without a line end, "1.0.2 b" and the new entry would run together as "1.0.2 b1.0.3 m". back()
  // is valid here: the text is the header when the list was empty.
  if (updated->back() != '\n')
    *updated += '\n';
  *updated += to + " " + note + "\n";
  return true;
}

PatchPublisher::PatchPublisher(Options options) : options_(std::move(options)) {}

// The patch list changes only in the last step. After an earlier failure it still ends at the old
// version, so the same update passes the check again on the next run.
bool PatchPublisher::Publish(Result* result, std::string* error) {
  *result = Result();
  if (!ResolveVersion(options_.old_dir, options_.from_version, &result->from_version, error) ||
      !ResolveVersion(options_.new_dir, options_.to_version, &result->to_version, error)) {
    return false;
  }
  const std::string& to = result->to_version;
  const fs::path patch_list = options_.out / options_.patch_list;
  const std::string list_text = ReadText(patch_list);
  std::string updated_list;
  // Checked before anything is built: the placeholder note is replaced below.
  if (!AppendToPatchList(list_text, result->from_version, to, "-", &updated_list, error))
    return false;

  std::string content_url = options_.content_url;
  while (!content_url.empty() && content_url.back() == '/')
    content_url.pop_back();
  result->content_address = content_url + "/" + kContentFolder;

  const fs::path update_file = options_.out / "content" / kContentFolder / UpdateFileName(to);
  // The temporary file lies in the same directory as the final one, so the rename below stays
  // within one file system and a half-built file never has the published name.
  fs::path temp = update_file;
  temp += ".qvpublish-tmp";
  std::error_code ec;
  // The error code is not looked at here: if the directory could not be made, Build() cannot write
  // its file and reports that.
  fs::create_directories(update_file.parent_path(), ec);
  if (!PatchBuilder(options_.builder)
           .Build(options_.old_dir, options_.new_dir, PackPatchVersion(to), temp, &result->build,
                  error)) {
    fs::remove(temp, ec);
    return false;
  }
  if (!Md5OfFile(temp, &result->size, &result->md5, error))
    return false;
  fs::rename(temp, update_file, ec);
  if (ec) {
    *error = "cannot place " + update_file.string() + ": " + ec.message();
    return false;
  }

  PublishedFile file;
  file.name = UpdateFileName(to);
  file.size = result->size;
  file.md5 = result->md5;
  std::string gzip;
  if (!GzipText(FileListXml(to, {file}), &gzip)) {
    *error = "gzip failed";
    return false;
  }
  const fs::path server = options_.out / kServerFolder;
  // The file list goes first because the version list names it: whoever can read the version list
  // finds the file it points to.
  if (!WriteFileAtomically(server / FileListName(to), gzip, error) ||
      !WriteFileAtomically(server / VersionListName(to),
                           VersionListXml(result->content_address, FileListName(to)), error)) {
    return false;
  }
  // Starts again from the text read at the beginning and replaces the checked version of the list,
  // so the "-" placeholder never reaches the disk.
  if (!AppendToPatchList(list_text, result->from_version, to, result->md5, &updated_list, error))
    return false;
  return WriteFileAtomically(patch_list, updated_list, error);
}

}  // namespace qvpublish
