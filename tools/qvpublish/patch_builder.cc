/*
 * Compares an old and a new version of a directory and writes the differences into one update
 * file. Build lists both trees, refuses what sections cannot express, and then handles one name at
 * a time. Diff reads both versions of a file in step and feeds a RunCollector, which passes
 * changed runs to a sink: a first pass only adds up their cost, and a second sends them to
 * ModifySections, which packs them into sections for the shared UpdateFileWriter. Files that are
 * new or changed too much are written whole, and files gone from the new version are only
 * reported.
 */
#include "tools/qvpublish/patch_builder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>

#include "base/strings/utf_string_conversions.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "update_file/update_file_writer.h"

namespace qvpublish {

namespace {

namespace fs = std::filesystem;

// An edit record costs 8 bytes of header: equal bytes fewer than that
// between two changed runs are cheaper carried along than skipped.
constexpr uint64_t kMergeGap = 8;
constexpr size_t kBlockSize = 1 << 20;
// Offsets, lengths and skips are 32-bit in the format.
constexpr uint64_t kMaxFileSize = 0xFFFFFFFFull;
constexpr uint32_t kMinSectionLimit = 64;

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using ScopedFile = std::unique_ptr<FILE, FileCloser>;

ScopedFile OpenForReading(const fs::path& path, std::string* error) {
  ScopedFile file(platform::OpenFileStream(path, "rb"));
  if (!file)
    *error = "cannot read " + platform::PathToUtf8(path);
  return file;
}

// Fills `buffer` with up to its size; false on a read error.
bool ReadBlock(FILE* file, const fs::path& path, std::string* buffer, size_t* got,
               std::string* error) {
  *got = std::fread(buffer->data(), 1, buffer->size(), file);
  // A short count is also normal at the end of the file; ferror tells that apart from a failure.
  if (*got < buffer->size() && std::ferror(file)) {
    *error = "cannot read " + path.string();
    return false;
  }
  return true;
}

// Ignores case and matches only at the top of the tree, since a name with a directory in front is
// longer than 10 characters.
bool IsUpdateIni(const std::string& name) {
  if (name.size() != 10)
    return false;
  return std::equal(name.begin(), name.end(), "update.ini",
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool HasExecuteBit(const fs::path& path) {
  std::error_code ec;
  fs::perms perms = fs::status(path, ec).permissions();
  return !ec && (perms & (fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec)) !=
                    fs::perms::none;
}

// Regular files under `dir` by relative "/"-separated name.
bool ListFiles(const fs::path& dir, bool warn_skipped, std::map<std::string, fs::path>* files,
               std::string* error) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    *error = dir.string() + " is not a directory";
    return false;
  }
  fs::recursive_directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    std::string name = path.lexically_relative(dir).generic_string();
    fs::file_status status = it->symlink_status(ec);
    if (ec)
      break;
    if (fs::is_directory(status))
      continue;
    if (!fs::is_regular_file(status)) {
      if (warn_skipped)
        std::fprintf(stderr, "qvpublish-patch: skipped (not a regular file): %s\n", name.c_str());
      continue;
    }
    // The launcher takes names that are not UTF-8 for the Chinese code page,
    // and a backslash for a separator on Windows: neither would name the
    // file published here.
    if (!base::IsStringUTF8(name) || name.find('\\') != std::string::npos) {
      *error = "a file name an update file cannot carry: " + name;
      return false;
    }
    (*files)[name] = path;
  }
  if (ec) {
    *error = "cannot list " + dir.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// Collects the runs where the new bytes differ from the old ones (positions
// past the old end always differ) and hands them on in pieces of at most
// `piece_limit` bytes, in increasing order. A run keeps going across equal
// stretches shorter than kMergeGap.
class RunCollector {
 public:
  using Sink = std::function<bool(uint64_t offset, std::string_view bytes)>;

  RunCollector(size_t piece_limit, Sink sink) : piece_limit_(piece_limit), sink_(std::move(sink)) {}

  // Bytes at `offset` of both versions.
  bool Compare(uint64_t offset, const char* old_bytes, const char* new_bytes, size_t size) {
    size_t i = 0;
    while (i < size) {
      // Equal bytes may be dropped only while no run is open. Inside a run they go through Equal,
      // because a difference shortly after them needs them as part of the run.
      if (!open_) {
        // Equal stretches are skipped a word at a time.
        while (i + 32 <= size && std::memcmp(old_bytes + i, new_bytes + i, 32) == 0)
          i += 32;
        while (i < size && old_bytes[i] == new_bytes[i])
          ++i;
        if (i == size)
          break;
      }
      if (old_bytes[i] != new_bytes[i]) {
        if (!Different(offset + i, new_bytes[i]))
          return false;
      } else if (!Equal(new_bytes[i])) {
        return false;
      }
      ++i;
    }
    return true;
  }

  // Bytes at `offset` that the old version does not have.
  bool Append(uint64_t offset, const char* new_bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (!Different(offset + i, new_bytes[i]))
        return false;
    }
    return true;
  }

  // Must follow the last byte: a run that reaches the end of the file is otherwise still held here
  // and never gets to the sink.
  bool Finish() { return Close(); }

 private:
  // Adds a changed byte to the open run or starts a new one. With changes at 10, 11 and 15, the
  // equal bytes 12 to 14 join the run, giving 6 bytes from offset 10. A next change at 30 starts a
  // second run, because the eight equal bytes 16 to 23 closed the first. The two records cost 14
  // and 9.
  bool Different(uint64_t position, char byte) {
    if (open_ && position - run_end_ < kMergeGap) {
      run_bytes_ += gap_;
    } else {
      if (!Close())
        return false;
      open_ = true;
      run_start_ = position;
    }
    gap_.clear();
    run_bytes_ += byte;
    run_end_ = position + 1;
    if (run_bytes_.size() >= piece_limit_) {
      if (!sink_(run_start_, run_bytes_))
        return false;
      // The run stays open after a piece is handed on. The next piece starts at run_end_, so a
      // short equal stretch that follows still joins without a hole.
      run_bytes_.clear();
      run_start_ = run_end_;
    }
    return true;
  }

  // Holds back an equal byte until it is known whether the run goes on. The eighth in a row closes
  // the run and drops the gap.
  bool Equal(char byte) {
    gap_ += byte;
    return gap_.size() < kMergeGap || Close();
  }

  bool Close() {
    bool ok = true;
    if (open_ && !run_bytes_.empty())
      ok = sink_(run_start_, run_bytes_);
    open_ = false;
    run_bytes_.clear();
    gap_.clear();
    return ok;
  }

  const size_t piece_limit_;
  const Sink sink_;
  bool open_ = false;
  uint64_t run_start_ = 0;
  // One past the last changed byte; the bytes in gap_ follow from here.
  uint64_t run_end_ = 0;
  std::string run_bytes_;
  std::string gap_;
};

// Runs `collector` over the old and new file.
bool Diff(const fs::path& old_path, const fs::path& new_path, RunCollector* collector,
          std::string* error) {
  ScopedFile old_file = OpenForReading(old_path, error);
  ScopedFile new_file = old_file ? OpenForReading(new_path, error) : nullptr;
  if (!new_file)
    return false;
  std::string old_block(kBlockSize, '\0'), new_block(kBlockSize, '\0');
  uint64_t offset = 0;
  for (;;) {
    size_t old_got = 0, new_got = 0;
    if (!ReadBlock(old_file.get(), old_path, &old_block, &old_got, error) ||
        !ReadBlock(new_file.get(), new_path, &new_block, &new_got, error)) {
      return false;
    }
    // Ending with the new file leaves a longer old tail unread; the caller covers that case
    // through the new length.
    if (new_got == 0)
      break;
    // Both blocks start at the same offset, because fread fills a block unless its file ends. With
    // an old file of 5 bytes and a new one of 8, Compare gets 5 bytes and Append gets 3 at offset
    // 5.
    const size_t common = std::min(old_got, new_got);
    if (!collector->Compare(offset, old_block.data(), new_block.data(), common) ||
        !collector->Append(offset + common, new_block.data() + common, new_got - common)) {
      *error = "cannot write the update file";
      return false;
    }
    offset += new_got;
  }
  if (!collector->Finish()) {
    *error = "cannot write the update file";
    return false;
  }
  return true;
}

// Packs edit records into modify sections of one file, each within the
// section limit. Sections before the last keep the file at least as long as
// either version (the player's copy is never cut early); the last one sets
// the new length.
class ModifySections {
 public:
  ModifySections(UpdateFileWriter* writer, std::string name, uint32_t limit,
                 uint32_t interim_length, uint32_t final_length)
      : writer_(writer),
        name_(std::move(name)),
        limit_(limit),
        interim_length_(interim_length),
        final_length_(final_length) {}

  // Edits must come in increasing order without overlap, since a skip is unsigned and counts from
  // the end of the previous edit. Edits of 5 bytes at 100 and 3 bytes at 200 give skips of 100 and
  // 95 and use 13 + 11 = 24 bytes of the limit.
  bool Add(uint64_t offset, std::string_view bytes) {
    const uint64_t cost = 8 + bytes.size();
    // The flush has to come before the skip is computed: it resets position_ to 0, as a new
    // section counts from the start of the file.
    if (used_ + cost > limit_ && !records_.empty() && !Flush(interim_length_))
      return false;
    records_.push_back({static_cast<uint32_t>(offset - position_), storage_.size(), bytes.size()});
    storage_.append(bytes);
    position_ = offset + bytes.size();
    used_ += cost;
    data_bytes_ += cost;
    return true;
  }

  // `always`: a section is needed even without edits (the file gets shorter).
  bool Finish(bool always) {
    // Add flushes only when it has another record to store, so after any Add at least one record
    // is left here and the last section carries the final length.
    if (records_.empty() && !always)
      return true;
    return Flush(final_length_);
  }

  int sections() const { return sections_; }
  uint64_t data_bytes() const { return data_bytes_; }

 private:
  // Names its bytes by their place in storage_, as a view would dangle when a later append moves
  // the string. Flush makes the views once the section is complete.
  struct Record {
    uint32_t skip;
    size_t at;
    size_t size;
  };

  bool Flush(uint32_t new_length) {
    std::vector<UpdateEdit> edits;
    edits.reserve(records_.size());
    for (const Record& record : records_)
      edits.push_back({record.skip, std::string_view(storage_).substr(record.at, record.size)});
    if (!writer_->AddModifySection(name_, new_length, edits))
      return false;
    ++sections_;
    records_.clear();
    storage_.clear();
    position_ = 0;
    used_ = 0;
    return true;
  }

  UpdateFileWriter* const writer_;
  const std::string name_;
  const uint32_t limit_;
  const uint32_t interim_length_;
  const uint32_t final_length_;
  std::vector<Record> records_;
  std::string storage_;
  uint64_t position_ = 0;
  uint64_t used_ = 0;
  uint64_t data_bytes_ = 0;
  int sections_ = 0;
};

}  // namespace

// Raises a small limit, because Build takes 8 bytes off it for a record's header: the unsigned
// result would wrap below 8, while 64 leaves pieces of 56.
PatchBuilder::PatchBuilder(Options options) : options_(options) {
  options_.section_limit = std::max(options_.section_limit, kMinSectionLimit);
}

bool PatchBuilder::Build(const fs::path& old_dir, const fs::path& new_dir, uint32_t version_stamp,
                         const fs::path& update_file, Result* result, std::string* error) {
  *result = Result();
  std::map<std::string, fs::path> old_files, new_files;
  if (!ListFiles(old_dir, false, &old_files, error) || !ListFiles(new_dir, true, &new_files, error))
    return false;

  std::vector<std::string> names;
  std::string update_ini;
  for (const auto& [name, path] : new_files) {
    // A path that turns from a file into a directory or back cannot be
    // carried: sections only write files and create missing directories.
    std::error_code ec;
    if (fs::is_directory(old_dir / name, ec)) {
      *error = name + " was a directory and is a file now";
      return false;
    }
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
      if (old_files.count(name.substr(0, slash))) {
        *error = name.substr(0, slash) + " was a file and is a directory now";
        return false;
      }
    }
    std::error_code size_ec;
    if (fs::file_size(path, size_ec) > kMaxFileSize) {
      *error = name + " is 4 GiB or larger; update files cannot carry it";
      return false;
    }
    if (IsUpdateIni(name))
      update_ini = name;
    else
      names.push_back(name);
  }
  // Sections follow the order of this list, which puts a top-level update.ini behind the other
  // files.
  if (!update_ini.empty())
    names.push_back(update_ini);

  // Opened only after the new files have passed the checks above, so a refused name or size does
  // not touch the update file.
  UpdateFileWriter writer;
  if (!writer.Open(update_file.string(), version_stamp, options_.block_size_100k)) {
    *error = "cannot create " + update_file.string();
    return false;
  }
  const uint32_t limit = options_.section_limit;
  const size_t piece_limit = limit - 8;
  auto write_failed = [&] {
    *error = "cannot write " + update_file.string();
    return false;
  };

  for (const std::string& name : names) {
    const fs::path& new_path = new_files[name];
    auto old_it = old_files.find(name);
    std::error_code ec;
    const uint64_t new_size = fs::file_size(new_path, ec);
    if (ec) {
      *error = "cannot read " + new_path.string();
      return false;
    }
    FileChange change;
    change.name = name;
    bool rewrite_in_place = false;
    if (old_it != old_files.end()) {
      const uint64_t old_size = fs::file_size(old_it->second, ec);
      if (ec || old_size > kMaxFileSize) {
        *error = "cannot read " + old_it->second.string();
        return false;
      }
      // First pass: what the edits would cost.
      uint64_t cost = 0;
      RunCollector counter(piece_limit, [&cost](uint64_t, std::string_view bytes) {
        cost += 8 + bytes.size();
        return true;
      });
      if (!Diff(old_it->second, new_path, &counter, error))
        return false;
      // A cost of 0 alone does not mean unchanged: a new file that is the old one cut short has no
      // edits, yet needs a section for its new length.
      if (cost == 0 && new_size == old_size) {
        ++result->unchanged;
        continue;
      }
      // Edits are used when they cost at most half of the new file. For 1000 bytes, a cost of 500
      // is still sent as edits, and 501 leads to the whole file. An existing file that becomes
      // empty gets one section without edits.
      if (cost * 2 <= new_size || new_size == 0) {
        ModifySections sections(&writer, name, limit,
                                static_cast<uint32_t>(std::max(old_size, new_size)),
                                static_cast<uint32_t>(new_size));
        RunCollector collector(piece_limit, [&sections](uint64_t offset, std::string_view bytes) {
          return sections.Add(offset, bytes);
        });
        if (!Diff(old_it->second, new_path, &collector, error))
          return false;
        if (!sections.Finish(new_size < old_size))
          return write_failed();
        change.change = Change::kModified;
        change.sections = sections.sections();
        change.data_bytes = sections.data_bytes();
        result->changes.push_back(change);
        result->sections += change.sections;
        result->data_bytes += change.data_bytes;
        continue;
      }
      rewrite_in_place = HasExecuteBit(old_it->second);
    }

    // The whole file: an add section (the first `limit` bytes) continued by
    // modify sections, or, for an existing executable, modify sections only.
    ScopedFile file = OpenForReading(new_path, error);
    if (!file)
      return false;
    ModifySections rest(&writer, name, limit, static_cast<uint32_t>(new_size),
                        static_cast<uint32_t>(new_size));
    std::string block(rewrite_in_place ? piece_limit : limit, '\0');
    uint64_t offset = 0;
    bool first = !rewrite_in_place;
    // With a limit of 64, an added file of 130 bytes is read as 64, 56 and 10: one add section,
    // then two modify sections, because records costing 64 and 18 do not fit together. The data
    // bytes come to 64 + 64 + 18 = 146.
    do {
      size_t got = 0;
      if (!ReadBlock(file.get(), new_path, &block, &got, error))
        return false;
      std::string_view bytes(block.data(), got);
      // Taken before the resize below, so it compares with the length this read asked for.
      const bool full = got == block.size();
      // The first round runs even when nothing was read, so an added empty file still gets its add
      // section.
      if (first) {
        if (!writer.AddAddSection("/" + name, bytes))
          return write_failed();
        change.data_bytes += got;
        ++change.sections;
        first = false;
        block.resize(piece_limit);
      } else if (got > 0 && !rest.Add(offset, bytes)) {
        return write_failed();
      }
      offset += got;
      if (!full)
        break;
    } while (true);
    if (offset != new_size) {
      *error = new_path.string() + " changed while it was read";
      return false;
    }
    if (!rest.Finish(rewrite_in_place))
      return write_failed();
    change.change = old_it == old_files.end() ? Change::kAdded : Change::kRewritten;
    change.sections += rest.sections();
    change.data_bytes += rest.data_bytes();
    result->changes.push_back(change);
    result->sections += change.sections;
    result->data_bytes += change.data_bytes;
  }

  for (const auto& [name, path] : old_files) {
    if (!new_files.count(name)) {
      result->changes.push_back({name, Change::kLeftBehind, 0, 0});
      std::fprintf(stderr, "qvpublish-patch: warning: %s is gone from the new version but stays on "
                   "players' disks (update files cannot remove files)\n", name.c_str());
    }
  }
  if (!writer.Finish())
    return write_failed();
  return true;
}

}  // namespace qvpublish
