// The update files PatchBuilder makes, applied with the launcher's own
// applier to a copy of the old game: the result must be the new game, byte
// for byte, with each file carried the way the builder promises.
#include "tools/qvpublish/patch_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

#include "tests/support/local_http_server.h"
#include "update_file/bz_update_helper.h"
#include "update_file/patch_reporter.h"
#include "update_file/update_file_applier.h"
#include "update_file/update_file_format.h"

namespace qvpublish {
namespace {

namespace fs = std::filesystem;
using Change = PatchBuilder::Change;
using Files = std::map<std::string, std::string>;

// The one version these tests build for: its packed form stamps the update file in Build(), and
// the reader and the applier are given the same stamp.
constexpr char kVersion[] = "1.0.1";

// A path that cannot be opened reads as an empty string, the same as an empty file. Where the
// presence of a file matters, the tests compare whole trees with ReadTree() or ask fs::exists().
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Keys are relative and "/"-separated, so a tree read back compares directly with the Files
// literal it was written from. Directories are passed over: an empty one does not show in a
// comparison.
Files ReadTree(const fs::path& dir) {
  Files files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[entry.path().lexically_relative(dir).generic_string()] = Read(entry.path());
  }
  return files;
}

// The directory is made even for an empty map, since Build() refuses a directory that does not
// exist. Files already there are not removed, so a test that reuses a directory has to clear it
// first.
void WriteTree(const fs::path& dir, const Files& files) {
  fs::create_directories(dir);
  for (const auto& [name, content] : files)
    qv_test::WriteTestFile(dir / name, content);
}

// The same seed gives the same bytes on every run, which the exact byte counts below rely on: a
// replaced byte that happened to equal the old one at the edge of a run would shorten that run.
// Random bytes also make a shifted copy differ almost everywhere, as only about one byte in 256
// matches by chance.
std::string Noise(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

// Overwrites in place, so the length stays the same as long as `part` ends within `bytes`. Past
// the end, replace() would make the string longer, and an `at` beyond the size throws.
std::string With(std::string bytes, size_t at, const std::string& part) {
  bytes.replace(at, part.size(), part);
  return bytes;
}

// The fields the tests check, copied out of the reader's sections so that they can be looked at
// after the reader is gone.
struct Section {
  uint32_t kind;
  std::string name;
  uint32_t new_length;
  uint32_t data_size;
};

// The sections of an update file, read with the launcher's reader.
std::vector<Section> Sections(const fs::path& file) {
  PatchReporter reporter(nullptr, false);
  BzUpdateHelper reader(&reporter);
  EXPECT_TRUE(reader.Open(PackPatchVersion(kVersion), file.filename().string(), file.string()));
  std::vector<Section> sections;
  while (const UpdateSec* section = reader.GetUpdateSec())
    sections.push_back({section->kind, section->name, section->new_length, section->data_size});
  // A null section ends the loop whatever the cause. finished() tells the real end of the file
  // from a reading error, which would otherwise pass as a shorter list.
  EXPECT_TRUE(reader.finished()) << reader.error_text();
  return sections;
}

// Keeps the old, new and installed game side by side in one temporary directory, together with the
// update file. result_ and error_ hold what the last Build() reported, so a test reads them after
// BuildAndApply() or BuildAndApplyTrees() returns.
class PatchBuilderTest : public ::testing::Test {
 protected:
  // Builds old -> new, applies the result to a copy of old, and returns
  // whether both went well.
  bool BuildAndApply(const Files& old_files, const Files& new_files,
                     PatchBuilder::Options options = {}) {
    WriteTree(old_dir(), old_files);
    WriteTree(new_dir(), new_files);
    return BuildAndApplyTrees(options);
  }

  // For tests that prepare the two directories themselves, for example to set file modes. The game
  // directory must not hold the files yet: fs::copy() without an overwrite option throws when a
  // target file exists.
  bool BuildAndApplyTrees(PatchBuilder::Options options = {}) {
    fs::copy(old_dir(), game_dir(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    if (!PatchBuilder(options).Build(old_dir(), new_dir(), PackPatchVersion(kVersion), update_file(),
                                     &result_, &error_)) {
      return false;
    }
    // The applier's console output is captured and dropped. Each capture has to be ended with
    // GetCapturedStdout() before the next one starts, as gtest allows only one at a time.
    testing::internal::CaptureStdout();
    bool applied = ApplyUpdateFile(update_file().filename().string(), PackPatchVersion(kVersion),
                                   temp_.path().string(), game_dir().string() + "/", nullptr);
    testing::internal::GetCapturedStdout();
    return applied;
  }

  // Reduces the result to names and kinds, so that one comparison checks both the kinds and their
  // order without spelling out sizes.
  std::vector<std::pair<std::string, Change>> Changes() const {
    std::vector<std::pair<std::string, Change>> out;
    for (const PatchBuilder::FileChange& change : result_.changes)
      out.emplace_back(change.name, change.change);
    return out;
  }

  fs::path old_dir() const { return temp_.path() / "old"; }
  fs::path new_dir() const { return temp_.path() / "new"; }
  fs::path game_dir() const { return temp_.path() / "game"; }
  fs::path update_file() const { return temp_.path() / "patch1.0.1.tw2"; }

  qv_test::ScopedTempDir temp_;
  PatchBuilder::Result result_;
  std::string error_;
};

// The first two rows sit on either side of the merging rule. "AB" at 100 and "CD" at 107 leave the
// 5 bytes 102 to 106 unchanged, so one record carries bytes 100 to 108: 8 + 9 = 17 bytes. With
// "CD" at 110 the gap is 8 bytes, no less than a record's own 8, so there are two records: 8 + 2 +
// 8 + 2 = 20 bytes.
TEST_F(PatchBuilderTest, EachKindOfChangeIsCarriedTheCheapWay) {
  const std::string base = Noise(4096, 1);
  struct Case {
    std::string name;
    std::string old_content;  // empty: the file is new
    std::string new_content;
    Change change;
    uint64_t data_bytes;  // 0: not checked
    uint32_t kind;
    // Compared for modify sections only; the rows that expect an add section hold 0.
    uint32_t new_length;
  } cases[] = {
      {"two runs 5 apart make one record", base, With(With(base, 100, "AB"), 107, "CD"),
       Change::kModified, 8 + 9, kUpdateSecModify, 4096},
      {"two runs 8 apart make two", base, With(With(base, 100, "AB"), 110, "CD"), Change::kModified,
       8 + 2 + 8 + 2, kUpdateSecModify, 4096},
      {"grown at the end", base, base + "tail", Change::kModified, 8 + 4, kUpdateSecModify, 4100},
      {"cut short", base, base.substr(0, 1000), Change::kModified, 0, kUpdateSecModify, 1000},
      {"emptied", base, "", Change::kModified, 0, kUpdateSecModify, 0},
      {"shifted by an insertion: rewritten whole", base, "x" + base, Change::kRewritten, 4097,
       kUpdateSecAdd, 0},
      {"new", "", "fresh", Change::kAdded, 5, kUpdateSecAdd, 0},
      {"new and empty", "", "", Change::kAdded, 0, kUpdateSecAdd, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from empty directories. A file left by the case before would turn up in
    // the comparison, and copying over an existing game directory would throw.
    fs::remove_all(old_dir());
    fs::remove_all(new_dir());
    fs::remove_all(game_dir());
    // keep.bin is the same on both sides and must be counted as unchanged without getting a
    // section. It lies in the root, so in the rows for new files "sub/dir" does not exist in the
    // game and has to be made by the applier.
    Files old_files{{"keep.bin", base}}, new_files{{"keep.bin", base}};
    if (!c.old_content.empty())
      old_files["sub/dir/f.bin"] = c.old_content;
    new_files["sub/dir/f.bin"] = c.new_content;
    ASSERT_TRUE(BuildAndApply(old_files, new_files)) << error_;
    EXPECT_EQ(new_files, ReadTree(game_dir()));
    EXPECT_EQ(1, result_.unchanged);
    ASSERT_EQ(1u, result_.changes.size());
    EXPECT_EQ(c.change, result_.changes[0].change);
    if (c.data_bytes) {
      EXPECT_EQ(c.data_bytes, result_.changes[0].data_bytes);
    }
    std::vector<Section> sections = Sections(update_file());
    // The files of about 4 kB are far below the default limit of 64 MiB, so nothing is split here.
    ASSERT_EQ(1u, sections.size());
    EXPECT_EQ(c.kind, sections[0].kind);
    if (c.kind == kUpdateSecModify) {
      EXPECT_EQ("sub/dir/f.bin", sections[0].name);
      EXPECT_EQ(c.new_length, sections[0].new_length);
    } else {
      // Added files start with "/" so that every directory level is made.
      EXPECT_EQ("/sub/dir/f.bin", sections[0].name);
    }
  }
}

TEST_F(PatchBuilderTest, RunsAreFoundAcrossReadBlocks) {
  // The builder reads 1 MiB at a time: a run ending just before a block's
  // end and one starting just after it are still merged.
  const size_t mib = 1 << 20;
  // Three full blocks and 17 bytes more, so the last read is a short one.
  const std::string base = Noise(3 * mib + 17, 2);
  std::string changed = With(base, mib - 2, "XY");
  changed = With(changed, mib + 3, "Z");
  changed = With(changed, 2 * mib + 100, std::string(300, 'w'));
  ASSERT_TRUE(BuildAndApply({{"big.pak", base}}, {{"big.pak", changed}})) << error_;
  EXPECT_EQ(changed, Read(game_dir() / "big.pak"));
  ASSERT_EQ(1u, result_.changes.size());
  EXPECT_EQ(Change::kModified, result_.changes[0].change);
  // "XY" fills the last two bytes of the first block and "Z" is the fourth byte of the second. The
  // 3 bytes between them are fewer than 8, so one record covers all 6 bytes from mib - 2 to mib +
  // 3. The 300 bytes in the third block make the second record.
  EXPECT_EQ(8u + 6 + 8 + 300, result_.changes[0].data_bytes);
}

TEST_F(PatchBuilderTest, SectionsStayWithinTheLimit) {
  PatchBuilder::Options options;
  options.section_limit = 256;
  const std::string base = Noise(10000, 3);
  std::string scattered = base;
  // Runs of 40 bytes start 97 apart, so 57 unchanged bytes keep them from merging. The loop makes
  // 103 runs (50, 147, ... 9944), each about 48 bytes with its record header: close to 4.9 kB of
  // edits, or some 20 sections of 256 bytes.
  for (size_t at = 50; at + 40 < scattered.size(); at += 97)
    scattered = With(scattered, at, std::string(40, 'q'));
  // One edit of 3 bytes and a cut: 8 + 3 = 11 data bytes, so a single section both edits the file
  // and gives it its new length.
  const std::string shorter = With(base, 10, "abc").substr(0, 9000);
  Files old_files{{"scattered.bin", base}, {"shorter.bin", base}};
  Files new_files{{"scattered.bin", scattered}, {"shorter.bin", shorter}, {"added.bin", Noise(1000, 4)}};
  ASSERT_TRUE(BuildAndApply(old_files, new_files, options)) << error_;
  EXPECT_EQ(new_files, ReadTree(game_dir()));

  // Keyed by the name in the section, so a split added file appears under two keys: with a leading
  // "/" for its add section and without it for the modify sections that follow.
  std::map<std::string, std::vector<Section>> by_file;
  for (const Section& section : Sections(update_file())) {
    EXPECT_LE(section.data_size, 256u) << section.name;
    by_file[section.name].push_back(section);
  }
  // The added file continues in modify sections that extend it.
  ASSERT_EQ(4u, by_file["/added.bin"].size() + by_file["added.bin"].size());
  // 1000 bytes need four sections of at most 256, since three hold only 768. The first creates the
  // file and the other three extend it.
  EXPECT_EQ(1u, by_file["/added.bin"].size());
  // A long edit list is spread over sections; only the last one may cut
  // the file, the others keep it at its old length.
  ASSERT_GT(by_file["scattered.bin"].size(), 10u);
  // This file is as long as before, so even the last of its sections carries 10000.
  for (const Section& section : by_file["scattered.bin"])
    EXPECT_EQ(10000u, section.new_length);
  ASSERT_EQ(1u, by_file["shorter.bin"].size());
  EXPECT_EQ(9000u, by_file["shorter.bin"][0].new_length);
}

TEST_F(PatchBuilderTest, UpdateIniComesLastAndRemovedFilesStay) {
  // Long enough for an edit to be the cheaper way: appending one byte takes a record of 8 + 1 = 9
  // bytes, against 41 for the whole file.
  const std::string a(40, 'a'), z(40, 'z');
  Files old_files{{"update.ini", "[Setting]\nVersion=1.0.0\n"}, {"a.txt", a}, {"gone.txt", "old"},
                  {"z.txt", z}};
  Files new_files{{"update.ini", "[Setting]\nVersion=1.0.1\n"}, {"a.txt", a + "b"}, {"z.txt", z + "y"},
                  {"m/new.txt", "new"}};
  ASSERT_TRUE(BuildAndApply(old_files, new_files)) << error_;
  // The patched game is the new game plus the file that only the old one had.
  Files expected = new_files;
  expected["gone.txt"] = "old";
  EXPECT_EQ(expected, ReadTree(game_dir()));
  // By name alone, update.ini would come between m/new.txt and z.txt; here it follows all other
  // files in the payload. gone.txt comes after it because files left behind have no section.
  EXPECT_EQ((std::vector<std::pair<std::string, Change>>{{"a.txt", Change::kModified},
                                                         {"m/new.txt", Change::kAdded},
                                                         {"z.txt", Change::kModified},
                                                         {"update.ini", Change::kModified},
                                                         {"gone.txt", Change::kLeftBehind}}),
            Changes());
  EXPECT_EQ("update.ini", Sections(update_file()).back().name);
}

// Only the first line of the script stays where it was, so the file is carried whole. Its kind is
// kRewritten as for any such file, but the section must be a modify section, because of the
// execute bit.
TEST_F(PatchBuilderTest, AnExecutableRewrittenWholeKeepsItsMode) {
  WriteTree(old_dir(), {{"launch.exe", "#!/bin/sh\necho 1.0.0\n"}});
  WriteTree(new_dir(), {{"launch.exe", "#!/bin/sh\n# the started version\necho 1.0.1\n"}});
  // Set on the old file before the trees are copied, so the game's copy starts with the execute
  // bit too. BuildAndApply() would leave no moment to do this between writing the files and
  // building.
  fs::permissions(old_dir() / "launch.exe", fs::perms::owner_all);
  ASSERT_TRUE(BuildAndApplyTrees()) << error_;
  EXPECT_EQ(Read(new_dir() / "launch.exe"), Read(game_dir() / "launch.exe"));
  ASSERT_EQ(1u, result_.changes.size());
  EXPECT_EQ(Change::kRewritten, result_.changes[0].change);
  EXPECT_EQ(kUpdateSecModify, Sections(update_file())[0].kind);
  EXPECT_NE(fs::perms::none, fs::status(game_dir() / "launch.exe").permissions() & fs::perms::owner_exec);
}

// Each case must make Build() fail with its own message and leave no update file. Nothing is
// applied, so the game directory plays no part.
TEST_F(PatchBuilderTest, WhatAnUpdateFileCannotCarry) {
  struct Case {
    std::string name;
    // A function rather than a pair of Files, because WriteTree() would create the old directory
    // that the last case needs to be missing.
    std::function<void(const fs::path& old_dir, const fs::path& new_dir)> make;
    // Only a part of the message is compared, since the full text can hold the path of the
    // temporary directory.
    std::string error;
  } cases[] = {
      {"a file that becomes a directory",
       [](const fs::path& o, const fs::path& n) {
         qv_test::WriteTestFile(o / "data", "x");
         qv_test::WriteTestFile(n / "data/inner.bin", "y");
       },
       "data was a file and is a directory now"},
      {"a directory that becomes a file",
       [](const fs::path& o, const fs::path& n) {
         qv_test::WriteTestFile(o / "data/inner.bin", "x");
         qv_test::WriteTestFile(n / "data", "y");
       },
       "data was a directory and is a file now"},
      {"a backslash in a name",
       [](const fs::path& o, const fs::path& n) {
         // The old directory has to exist, or the build would be refused for that and not for the
         // name.
         fs::create_directories(o);
         qv_test::WriteTestFile(n / "a\\b.txt", "y");
       },
       "a file name an update file cannot carry: a\\b.txt"},
      {"a name that is not UTF-8",
       [](const fs::path& o, const fs::path& n) {
         fs::create_directories(o);
         qv_test::WriteTestFile(n / "\xb8\xfc\xd0\xc2.txt", "y");
       },
       "a file name an update file cannot carry: \xb8\xfc\xd0\xc2.txt"},
      {"a missing old directory",
       [](const fs::path&, const fs::path& n) { qv_test::WriteTestFile(n / "a.txt", "y"); },
       " is not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(old_dir());
    fs::remove_all(new_dir());
    c.make(old_dir(), new_dir());
    std::string error;
    EXPECT_FALSE(PatchBuilder({}).Build(old_dir(), new_dir(), 1, update_file(), &result_, &error));
    EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    EXPECT_FALSE(fs::exists(update_file()));
  }
}

}  // namespace
}  // namespace qvpublish
