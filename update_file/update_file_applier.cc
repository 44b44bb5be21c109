#include "update_file/update_file_applier.h"

#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "platform/durable_file.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "update_file/bz_update_helper.h"
#include "update_file/exe_patch_callback.h"
#include "update_file/patch_reporter.h"
#include "update_file/update_edit_applier.h"
#include "update_file/update_file_format.h"

namespace {

bool IsWithin(const std::string& path, const std::string& root) {
  if (root == "/")
    return true;
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// The checks that keep an outside name inside the game directory. `relative`
// is the name without the leading "/" the format puts on added files. False
// (with the reason in *why) for an absolute name, a ".." component, or a path
// whose existing part leads outside `root` through a symbolic link.
bool IsSafeSectionPath(const std::string& root, std::string_view relative, std::string* why) {
  if (relative.empty()) {
    *why = "empty name";
    return false;
  }
  if (relative.front() == '/') {
    *why = "absolute name";
    return false;
  }
  // A backslash separates components where the files were made, so ".." is
  // refused between either separator.
  for (const std::string& part :
       base::SplitString(relative, "/\\", false, base::SplitResult::kKeepEmpty)) {
    if (part == "..") {
      *why = "\"..\" component";
      return false;
    }
  }

  // Walk the part of the path that exists. Links may point anywhere inside the
  // game directory; one that resolves outside it (or nowhere, where opening
  // would create its target) is refused.
  std::error_code error;
  const std::filesystem::path real_root_path =
      std::filesystem::canonical(platform::PathFromUtf8(root), error);
  if (error)
    return true;  // Nothing can be created below a directory that is not there.
  const std::string real_root = platform::PathToUtf8(real_root_path);
  std::string current = real_root;
  for (const std::string& part :
       base::SplitString(relative, "/", false, base::SplitResult::kDropEmpty)) {
    if (part == ".")
      continue;
    std::string next = current == "/" ? "/" + part : current + "/" + part;
    const std::filesystem::path next_path = platform::PathFromUtf8(next);
    const std::filesystem::file_status st = std::filesystem::symlink_status(next_path, error);
    if (error || st.type() == std::filesystem::file_type::not_found)
      return true;  // The rest is created fresh, as plain directories and a file.
    if (std::filesystem::is_symlink(st)) {
      const std::filesystem::path target = std::filesystem::canonical(next_path, error);
      if (error) {
        *why = "symbolic link to nowhere: " + next;
        return false;
      }
      const std::string resolved = platform::PathToUtf8(target);
      if (!IsWithin(resolved, real_root)) {
        *why = "symbolic link out of the game directory: " + next + " -> " + resolved;
        return false;
      }
      next = resolved;
    }
    current = std::move(next);
  }
  return true;
}

// Windows' "normal" attributes: the file can be written again. Only the
// owner's write permission is added; the other bits stay.
void ResetAttributes(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file = platform::PathFromUtf8(path);
  const fs::file_status st = fs::status(file, error);
  if (!error && fs::is_regular_file(st) &&
      (st.permissions() & fs::perms::owner_write) == fs::perms::none)
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, error);
}

// Only ever shortens: a file whose edits end before its old end is cut there;
// a shorter file is left as the edits made it.
bool SetNewFileLength(PatchReporter* reporter, platform::File* file, int64_t new_length) {
  int64_t current = file->GetLength();
  reporter->Infof("new_file_len: %lld %lld \n", static_cast<long long>(new_length),
                  static_cast<long long>(current));
  if (current > new_length && file->Seek(new_length)) {
    reporter->Info("new_file_len _TruncateFile: \n");
    if (!file->SetLength(new_length)) {
      LOG(WARNING) << "ftruncate: " << file->ErrorText();
      reporter->Error("Failed to set file length");
      return false;
    }
  }
  return true;
}

// How a section went: applied, failed in its own steps (the file is then
// reported as failed), or its data could not be read from the update file
// (the reader has the reason).
enum class SectionResult { kApplied, kFailed, kUnread };

// Applies a section's edit records as `next` hands out its data (the first
// piece is already in `piece`/`size`; `next` null: that is all of it).
// kFailed after reporting a write error or, once all data is in, a record
// cut short by the section's end.
SectionResult ApplyEdits(PatchReporter* reporter,
                         const std::string& update_file_name,
                         const UpdateSec& head,
                         const std::string& path,
                         platform::File* file,
                         const uint8_t* piece,
                         size_t size,
                         BzUpdateHelper* next) {
  UpdateEditApplier edits(file);
  for (;;) {
    if (!edits.Feed(piece, size)) {
      LOG(WARNING) << "write " << path << ": " << file->ErrorText();
      reporter->Errorf("写入 %s 文件失败: %s\n", path.c_str(), file->ErrorText().c_str());
      return SectionResult::kFailed;
    }
    if (!next || size == 0)
      break;
    if (!next->ReadSecDataPiece(kUpdateDataPieceSize, &piece, &size))
      return SectionResult::kUnread;
  }
  if (!edits.complete()) {
    // Only a streamed section gets here: its earlier records are on the
    // disk already, so the file is left half modified. The run fails and
    // the launcher repairs the game.
    reporter->Errorf("%s 含有损坏的修改节: %s\n", update_file_name.c_str(), head.name.c_str());
    return SectionResult::kFailed;
  }
  reporter->Infof("共有%ld段被修改\n", static_cast<long>(edits.records()));
  reporter->Infof("edit file len %llu\n", static_cast<unsigned long long>(edits.covered()));
  return SectionResult::kApplied;
}

// What one run has written, so that all of it can be flushed to the disk
// before the version file says the new version: after a power cut the
// version file must never be new while another file is old.
class ChangedFiles {
 public:
  void AddFile(const std::string& path) {
    if (seen_.insert(path).second)
      files_.push_back(path);
  }
  // A name was created or replaced in `dir`.
  void AddDirectory(const std::string& dir) { dirs_.insert(dir); }

  // Flushes and forgets everything added so far. False with the cause.
  bool Flush(std::string* error) {
    for (const std::string& path : files_) {
      if (!platform::FlushToDisk(path, error))
        return false;
    }
    for (const std::string& dir : dirs_) {
      if (!platform::FlushToDisk(dir, error))
        return false;
    }
    files_.clear();
    seen_.clear();
    dirs_.clear();
    return true;
  }

 private:
  std::vector<std::string> files_;
  std::set<std::string> seen_;
  std::set<std::string> dirs_;
};

// The game's version file: the root's update.ini, named as the publisher
// names it (in any case).
bool IsVersionFile(std::string_view relative) {
  return base::EqualsCaseInsensitiveASCII(relative, "update.ini");
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The version file is a small INI file; a section that would make it larger
// than this comes from a damaged update file, not from the publisher.
constexpr uint64_t kMaxVersionFileSize = 1 << 20;

// A version-file section, copied out of the reader's buffer so that it can
// be written after the sections that follow it.
struct VersionSection {
  std::string path;
  std::string name;  // as the update file names it, for messages
  uint32_t kind = 0;
  uint32_t new_length = 0;
  std::string data;
};

// The version file's new content after `section`: an added file's bytes, or
// the edits applied to `content` (cut, never extended, to the new length, as
// for any other file). False when the edits reach too far.
bool ApplyToVersionContent(const VersionSection& section, std::string* content) {
  if (section.kind == kUpdateSecAdd) {
    *content = section.data;
    return true;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(section.data.data());
  uint64_t position = 0;
  for (uint64_t i = 0; i < section.data.size();) {
    position += LoadLE32(data + i);
    const uint32_t n = LoadLE32(data + i + 4);
    if (position + n > kMaxVersionFileSize)
      return false;
    if (content->size() < position + n)
      content->resize(position + n, '\0');
    content->replace(position, n, section.data, i + kUpdateEditHeaderSize, n);
    position += n;
    i += kUpdateEditHeaderSize + n;
  }
  if (content->size() > section.new_length)
    content->resize(section.new_length);
  return true;
}

bool ReadWholeFile(const std::string& path, std::string* content) {
  platform::File file(platform::PathFromUtf8(path), platform::File::kRead);
  if (!file.IsValid())
    return false;
  content->clear();
  char buffer[4096];
  for (;;) {
    int64_t n = file.Read(buffer, sizeof(buffer));
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    content->append(buffer, static_cast<size_t>(n));
  }
}

// Creates the directories of an added file's path, one level per "/" after
// the first one in the name. Names of added files start with "/", so every
// level is created; a name without it has its first level taken as existing.
void CreateDirectories(PatchReporter* reporter,
                       const std::string& root,
                       const std::string& name,
                       ChangedFiles* changed) {
  size_t slash = name.find('/');
  if (slash == std::string::npos)
    return;
  while ((slash = name.find('/', slash + 1)) != std::string::npos) {
    std::string_view prefix(name.data(), slash);
    while (!prefix.empty() && prefix.front() == '/')
      prefix.remove_prefix(1);
    std::string dir = root + "/" + std::string(prefix);
    reporter->Infof("new_dir:%s\n", dir.c_str());
    platform::FileError made = platform::FileError::kOk;
    int error = 0;
    if (platform::MakeDirectory(platform::PathFromUtf8(dir), &made, &error)) {
      reporter->Info("Directory created successfully.\n");
      if (changed)
        changed->AddDirectory(ParentOf(dir));
      continue;
    }
    std::error_code ignored;
    if (made == platform::FileError::kExists ||
        std::filesystem::exists(platform::PathFromUtf8(dir), ignored))
      continue;
    reporter->Errorf("Failed to create directory. Error code: %d\n", error);
  }
}

// The game directory without its trailing separator. An empty one is the
// current directory, as a bare relative name would be; it must never become
// "/" by the separator the section paths are joined with.
std::string TargetRoot(const std::string& target_dir) {
  std::string root = target_dir;
  if (!root.empty() && root.back() == '\\')
    root.pop_back();
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  return root.empty() ? "." : root;
}

// Writes the version file at sections.front().path from its `sections`, in
// order, as one replacement through a temporary file.
bool WriteVersionFile(PatchReporter* reporter,
                      const std::string& update_file_name,
                      const std::vector<VersionSection>& sections) {
  const std::string& path = sections.front().path;
  std::string content;
  bool read = false;
  for (const VersionSection& section : sections) {
    const bool modify = section.kind == kUpdateSecModify;
    reporter->Infof(modify ? "[修改节]文件名:%s\n" : "[添加节]文件名:%s\n", path.c_str());
    if (modify && !read && !ReadWholeFile(path, &content)) {
      reporter->Errorf("打开 %s 文件失败\n", path.c_str());
      return false;
    }
    read = true;
    if (!ApplyToVersionContent(section, &content)) {
      reporter->Errorf("%s 含有损坏的修改节: %s\n", update_file_name.c_str(), section.name.c_str());
      return false;
    }
  }
  std::error_code status_error;
  const std::filesystem::file_status st =
      std::filesystem::status(platform::PathFromUtf8(path), status_error);
  unsigned mode = !status_error && std::filesystem::exists(st)
                      ? static_cast<unsigned>(st.permissions() & std::filesystem::perms::mask)
                      : 0644;
  std::string error;
  if (!platform::WriteFileAtomically(path, content, mode, &error)) {
    reporter->Errorf("写入 %s 文件失败: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// The version-file sections of one run, held back until every other
// section has been applied and flushed: the version must never move ahead
// of the files, whatever the sections' order in the update file.
class HeldVersionSections {
 public:
  // Holds a section of the version file at `path` (its size was checked
  // against kMaxVersionFileSize).
  void Hold(const std::string& path, const UpdateSec& section) {
    VersionSection held{
        path, section.name, section.kind, section.new_length,
        std::string(reinterpret_cast<const char*>(section.data), section.data_size)};
    for (std::vector<VersionSection>& file : files_) {
      if (file.front().path == path) {
        file.push_back(std::move(held));
        return;
      }
    }
    files_.push_back({std::move(held)});
  }

  // Flushes what the run changed, then writes the version files.
  bool Write(PatchReporter* reporter, const std::string& update_file_name, ChangedFiles* changed) {
    std::string error;
    if (!changed->Flush(&error)) {
      reporter->Errorf("%s: %s", update_file_name.c_str(), error.c_str());
      return false;
    }
    for (const std::vector<VersionSection>& file : files_) {
      if (!WriteVersionFile(reporter, update_file_name, file))
        return false;
    }
    return true;
  }

 private:
  std::vector<std::vector<VersionSection>> files_;  // per path, in file order
};

// Writes an added file's data from `piece` on: the whole of it when the
// section is held whole (`reader` null), else its first piece, the rest then
// read from `reader`. kFailed after reporting a write error.
SectionResult WriteAddedData(PatchReporter* reporter,
                             const std::string& path,
                             platform::File* file,
                             const uint8_t* piece,
                             size_t size,
                             BzUpdateHelper* reader) {
  for (;;) {
    // A short write (a full disk) must not pass for an applied file.
    if (!file->WriteAll(piece, size)) {
      LOG(WARNING) << "write " << path << ": " << file->ErrorText();
      reporter->Errorf("写入 %s 文件失败: %s\n", path.c_str(), file->ErrorText().c_str());
      return SectionResult::kFailed;
    }
    if (!reader || size == 0)
      return SectionResult::kApplied;
    if (!reader->ReadSecDataPiece(kUpdateDataPieceSize, &piece, &size))
      return SectionResult::kUnread;
  }
}

// ApplyUpdateSec, noting what it changed in `changed` and holding back
// version-file sections in `held` when these are not null. When `reader` is
// not null, `section` is only its head (GetUpdateSecHead): an added file's
// data, and a modify section's when it is larger than one piece, is then
// streamed from the reader into the file; any other section's data is read
// whole once its name has been checked.
SectionResult ApplySection(PatchReporter* reporter,
                           const std::string& update_file_name,
                           const std::string& target_root,
                           const UpdateSec& head,
                           BzUpdateHelper* reader,
                           ChangedFiles* changed,
                           HeldVersionSections* held) {
  const bool modify = head.kind == kUpdateSecModify;
  if (!modify && head.kind != kUpdateSecAdd) {
    reporter->Errorf("%s 含有不合法的数据节!\n", update_file_name.c_str());
    return SectionResult::kFailed;
  }
  // The publisher never makes these; refusing them keeps the file as it was.
  std::string_view relative = head.name;
  if (!relative.empty() && relative.front() == '/')
    relative.remove_prefix(1);
  std::string why;
  if (!IsSafeSectionPath(target_root, relative, &why)) {
    LOG(WARNING) << update_file_name << ": section " << head.name << " refused: " << why;
    reporter->Errorf("%s 含有不安全的文件路径: %s\n", update_file_name.c_str(), head.name.c_str());
    return SectionResult::kFailed;
  }
  const bool version_file = IsVersionFile(relative);
  if (version_file && held && head.data_size > kMaxVersionFileSize) {
    reporter->Errorf("%s 含有不合法的数据节!\n", update_file_name.c_str());
    return SectionResult::kFailed;
  }
  // An added file (other than the version file) is written as its data
  // arrives, and so are the edits of a modify section larger than one piece;
  // the version file and a smaller modify section need all of their data
  // first, and such a modify section is checked whole before its file is
  // touched. Even a streamed section has its first piece read before
  // anything is touched: an added file that fits in one piece is written
  // only once all of its data has arrived.
  const bool streamed =
      reader && !version_file && (!modify || head.data_size > kUpdateDataPieceSize);
  const UpdateSec* whole = &head;
  const uint8_t* piece = head.data;
  size_t size = head.data_size;
  if (reader && !streamed && !(whole = reader->ReadSecData()))
    return SectionResult::kUnread;
  if (streamed && !reader->ReadSecDataPiece(kUpdateDataPieceSize, &piece, &size))
    return SectionResult::kUnread;
  if (!streamed) {
    piece = whole->data;
    size = whole->data_size;
  }
  const UpdateSec& section = *whole;
  uint64_t records = 0;
  if (modify && !streamed && !CountUpdateEdits(section.data, section.data_size, &records)) {
    reporter->Errorf("%s 含有损坏的修改节: %s\n", update_file_name.c_str(), section.name.c_str());
    return SectionResult::kFailed;
  }

  const std::string path = target_root + "/" + std::string(relative);
  ResetAttributes(path);
  if (version_file) {
    if (held) {
      held->Hold(path, section);
      return SectionResult::kApplied;
    }
    VersionSection now{path, section.name, section.kind, section.new_length,
                       std::string(reinterpret_cast<const char*>(section.data), section.data_size)};
    return WriteVersionFile(reporter, update_file_name, {std::move(now)}) ? SectionResult::kApplied
                                                                          : SectionResult::kFailed;
  }
  if (modify) {
    reporter->Infof("[修改节]文件名:%s\n", path.c_str());
    platform::File file(platform::PathFromUtf8(path),
                        platform::File::kRead | platform::File::kWrite);
    if (!file.IsValid()) {
      reporter->Errorf("打开 %s 文件失败\n", path.c_str());
      return SectionResult::kFailed;
    }
    const SectionResult edited = ApplyEdits(reporter, update_file_name, section, path, &file,
                                            piece, size, streamed ? reader : nullptr);
    if (edited != SectionResult::kApplied)
      return edited;
    if (!SetNewFileLength(reporter, &file, section.new_length))
      return SectionResult::kFailed;
    if (changed)
      changed->AddFile(path);
    if (!file.Close()) {
      reporter->Errorf("写入 %s 文件失败: %s\n", path.c_str(), file.ErrorText().c_str());
      return SectionResult::kFailed;
    }
    return SectionResult::kApplied;
  }

  reporter->Infof("[添加节]文件名:%s\n", path.c_str());
  CreateDirectories(reporter, target_root, section.name, changed);
  platform::File file(platform::PathFromUtf8(path),
                      platform::File::kWrite | platform::File::kCreate | platform::File::kTruncate);
  if (!file.IsValid()) {
    reporter->Errorf("打开 %s 文件失败\n", path.c_str());
    return SectionResult::kFailed;
  }
  if (changed) {
    changed->AddFile(path);
    changed->AddDirectory(ParentOf(path));
  }
  const SectionResult written = WriteAddedData(reporter, path, &file, piece, size, streamed ? reader : nullptr);
  if (written != SectionResult::kApplied)
    return written;
  if (!SetNewFileLength(reporter, &file, section.data_size))
    return SectionResult::kFailed;
  if (!file.Close()) {
    reporter->Errorf("写入 %s 文件失败: %s\n", path.c_str(), file.ErrorText().c_str());
    return SectionResult::kFailed;
  }
  return SectionResult::kApplied;
}

// ApplyUpdateFile once its first messages are out.
bool ApplyPayload(PatchReporter* reporter,
                  BzUpdateHelper* helper,
                  const std::string& file_name,
                  uint32_t expected_version,
                  const std::string& download_dir,
                  const std::string& root) {
  if (!helper->Open(expected_version, file_name, download_dir + "/" + file_name)) {
    reporter->Error(helper->error_text());
    reporter->Error("bzh open error");
    return false;
  }
  ChangedFiles changed;
  HeldVersionSections version;
  for (;;) {
    const UpdateSec* section = helper->GetUpdateSecHead();
    if (helper->finished()) {
      // Every file is on the disk before the version file says so.
      if (!version.Write(reporter, file_name, &changed))
        return false;
      reporter->Applied(base::StringPrintf("更新完成%s", file_name.c_str()));
      return true;
    }
    if (!section) {
      reporter->Error(helper->error_text());
      return false;
    }
    reporter->Infof("解压：%s", section->name.c_str());
    switch (ApplySection(reporter, file_name, root, *section, helper, &changed, &version)) {
      case SectionResult::kApplied:
        break;
      case SectionResult::kFailed:
        reporter->Error("更新中发生错误!");
        return false;
      case SectionResult::kUnread:
        reporter->Error(helper->error_text());
        return false;
    }
  }
}

}  // namespace

bool ApplyUpdateSec(PatchReporter* reporter,
                    const std::string& update_file_name,
                    const std::string& target_root,
                    const UpdateSec& section) {
  return ApplySection(reporter, update_file_name, target_root, section, nullptr, nullptr,
                      nullptr) == SectionResult::kApplied;
}

bool ApplyUpdateFile(const std::string& file_name,
                     uint32_t expected_version,
                     const std::string& download_dir,
                     const std::string& target_dir,
                     ExePatchCallbackInterface* callback,
                     UpdateFileMemory* memory) {
  PatchReporter reporter(callback, !callback || callback->NarratesToStdout());
  reporter.Infof("更新版本%s", file_name.c_str());
  reporter.Stdout(download_dir + "\n");
  reporter.Stdout(target_dir + "\n");

  BzUpdateHelper helper(&reporter);
  const bool applied = ApplyPayload(&reporter, &helper, file_name, expected_version, download_dir,
                                    TargetRoot(target_dir));
  if (memory) {
    memory->section_buffer_bytes = helper.peak_buffer_bytes();
    memory->decoded_block_bytes = helper.peak_decoded_bytes();
  }
  return applied;
}
