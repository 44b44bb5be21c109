// What qvpublish-patch publishes, read back the way the worker and the
// launcher read it: the patch server's version and file lists with the
// worker's readers, the patch list with the launcher's pending-list rules,
// and the update files applied in order with the launcher's applier.
#include "tools/qvpublish/patch_publisher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "ferrow/src/list_version.h"
#include "ferrow/src/server_file_lists.h"
#include "install/dotted_version.h"
#include "install/install_state.h"
#include "net/gzip_body.h"
#include "tests/support/local_http_server.h"
#include "update_file/update_file_applier.h"
#include "update_file/update_file_format.h"

namespace qvpublish {
namespace {

namespace fs = std::filesystem;

// Returns an empty string for a missing file, so the tests below use fs::exists() where they check
// that nothing was written.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each case appends with the note "m". A refused case names a part of the expected message, so
// that it cannot pass by being refused for another reason.
TEST(PatchListTest, AppendingAnUpdate) {
  // Spelled out again because the publisher's constant is local to its source file; a change to
  // the header has to be made in both places.
  const std::string header = "# Ardune3 updates, oldest first: version, md5 of its update file\n";
  struct Case {
    std::string name;
    std::string list;
    std::string from, to;
    std::string result;  // empty: refused
    std::string error;
  } cases[] = {
      {"the first update", "", "1.0.0", "1.0.1", header + "1.0.1 m\n", ""},
      {"the next one, on a list without a final line end", "1.0.1 a\n1.0.2 b", "1.0.2", "1.0.3",
       "1.0.1 a\n1.0.2 b\n1.0.3 m\n", ""},
      {"comments and odd lines stay as they are", "# x\n1.0.1 a\r\nnote: three fields here\n", "1.0.1",
       "1.1.0", "# x\n1.0.1 a\r\nnote: three fields here\n1.1.0 m\n", ""},
      {"a gap in the chain", "1.0.1 a\n", "1.0.2", "1.0.3", "",
       "the patch list ends at 1.0.1: an update from 1.0.2 would be applied to installations of 1.0.1"},
      {"listed already", "1.0.1 a\n1.0.2 b\n", "1.0.1", "1.0.2", "", "1.0.2 is listed already"},
      {"listed already, further back", "1.0.1 a\n1.0.3 b\n", "1.0.0", "1.0.1", "", "listed already"},
      {"not newer", "", "1.0.2", "1.0.1", "", "must lead from an older version"},
      {"two numbers share one stamp", "", "1.0", "1.1", "", "three numbers"},
      {"a first number past 255", "", "255.0.0", "256.0.0", "", "three numbers"},
      {"a third number past 65535", "", "1.0.0", "1.0.65536", "", "three numbers"},
      {"a wildcard entry at the end", "1.0.* a\n", "1.0.5", "1.0.6", "", "ends at 1.0.*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string updated, error;
    bool ok = PatchPublisher::AppendToPatchList(c.list, c.from, c.to, "m", &updated, &error);
    // An empty `result` can stand for a refusal because an accepted list holds at least the new
    // entry. In the case with the odd line, "note: three fields here" has too many fields to be an
    // entry, so the list still ends at 1.0.1 and an update from there is accepted.
    EXPECT_EQ(!c.result.empty(), ok) << error;
    if (ok) {
      EXPECT_EQ(c.result, updated);
      // Reads the new line back with the list's own parser: it must count as an entry and be the
      // last one.
      EXPECT_EQ(c.to, PatchPublisher::ListedVersions(updated).back());
    } else {
      EXPECT_NE(std::string::npos, error.find(c.error)) << error;
    }
  }
}

// Makes small games, one directory per version, and publishes between them into one shared tree.
// Repeated Publish() calls therefore extend the same patch list, and result_ describes the latest
// call only.
class PatchPublisherTest : public ::testing::Test {
 protected:
  fs::path Game(const std::string& version) const { return temp_.path() / ("game-" + version); }

  // A game of `version` whose data file carries the version at offset 100.
  void MakeGame(const std::string& version) {
    qv_test::WriteTestFile(Game(version) / "update.ini",
                           "[Setting]\nVersion=" + version + "\nUpdateURL=https://example/list\n");
    std::string data(4096, 'd');
    // Replaces as many bytes as it writes, so the file stays 4096 bytes long. From 1.0.0 to 1.0.1
    // only the byte at offset 104 differs.
    data.replace(100, version.size(), version);
    qv_test::WriteTestFile(Game(version) / "data" / "a.pak", data);
    // This file exists in a single version, so every update both adds a file and leaves one
    // behind.
    qv_test::WriteTestFile(Game(version) / "data" / ("only-" + version + ".txt"), version);
  }

  // Leaves both versions in the options empty, so they are taken from the update.ini files that
  // MakeGame() wrote. The closing "/" of the content address is there to be trimmed.
  bool Publish(const std::string& from, const std::string& to, std::string* error) {
    PatchPublisher::Options options;
    options.old_dir = Game(from);
    options.new_dir = Game(to);
    options.out = out();
    options.content_url = "https://cdn.example/content/";
    return PatchPublisher(options).Publish(&result_, error);
  }

  fs::path out() const { return temp_.path() / "tree"; }

  qv_test::ScopedTempDir temp_;
  PatchPublisher::Result result_;
};

// Follows the published files by their own references: version list, file list, update file. Then
// it takes the launcher's side: which updates are pending, and what the game looks like after
// applying them.
TEST_F(PatchPublisherTest, TwoUpdatesReadBackAsTheWorkerAndTheLauncherReadThem) {
  for (const char* version : {"1.0.0", "1.0.1", "1.0.2"})
    MakeGame(version);
  std::string error;
  ASSERT_TRUE(Publish("1.0.0", "1.0.1", &error)) << error;
  ASSERT_TRUE(Publish("1.0.1", "1.0.2", &error)) << error;

  for (const std::string version : {"1.0.1", "1.0.2"}) {
    SCOPED_TRACE(version);
    // The worker fetches "/whelk/" + "/kaldorpatch<v>.tw2.data" first.
    const std::string data_name = "/kaldorpatch" + version + ".tw2.data";
    std::string content_address;
    // The leading "/" is dropped for the local path, because joining a path that starts at the
    // root would replace out() instead of extending it.
    const std::string list_name = ferrow::ReadVersionList(
        Read(out() / "whelk" / data_name.substr(1)), "", &content_address);
    EXPECT_EQ(version + ".whelk.list", list_name);
    EXPECT_EQ(version, ferrow::VersionOfListName(list_name));
    EXPECT_EQ("https://cdn.example/content/patch", content_address);

    std::string xml, gunzip_error;
    ASSERT_EQ(net::GunzipResult::kOk, net::GunzipBody(Read(out() / "whelk" / list_name),
                                                      size_t{64} << 20, &xml, &gunzip_error));
    std::vector<ferrow::ServerFileEntry> files = ferrow::ReadFileList(xml, "");
    ASSERT_EQ(1u, files.size());
    const fs::path update_file = out() / "content" / "patch" / ("patch" + version + ".tw2");
    EXPECT_EQ("patch" + version + ".tw2", files[0].name);
    EXPECT_EQ(static_cast<int64_t>(fs::file_size(update_file)), files[0].size);
    // An md5 of 16 bytes written as hex digits.
    EXPECT_EQ(32u, files[0].md5.size());
  }
  // result_ comes from the second Publish(), so only the update to 1.0.2 can be compared with it.
  EXPECT_EQ(Read(out() / "content" / "patch" / "patch1.0.2.tw2").size(), static_cast<size_t>(result_.size));

  // An installation of 1.0.0 sees both, in order; the md5 is the second field.
  const std::string list = Read(out() / "whelk" / "patch_list.txt");
  EXPECT_EQ((std::vector<std::string>{"1.0.1", "1.0.2"}),
            ParsePendingPatchVersions(list, DottedVersion::Parse("1.0.0")));
  // The line end is part of the search, so the entry must consist of the version and the md5 and
  // nothing else. It also shows that the placeholder note was replaced.
  EXPECT_NE(std::string::npos, list.find("1.0.2 " + result_.md5 + "\n"));

  // Applied in that order, they make 1.0.0 into 1.0.2 (the file that only
  // 1.0.0 had stays: update files cannot remove files).
  fs::path game = temp_.path() / "installed";
  // Patched as a copy, which keeps the directory of 1.0.0 as it was made.
  fs::copy(Game("1.0.0"), game, fs::copy_options::recursive);
  testing::internal::CaptureStdout();
  for (const std::string version : {"1.0.1", "1.0.2"}) {
    // The second update's edits were worked out against the files of 1.0.1, so they fit only after
    // the first one has been applied.
    EXPECT_TRUE(ApplyUpdateFile("patch" + version + ".tw2", PackPatchVersion(version),
                                (out() / "content" / "patch").string(), game.string() + "/", nullptr));
  }
  testing::internal::GetCapturedStdout();
  // Compared by name and not as whole trees: the patched game also keeps the files that only 1.0.0
  // and 1.0.1 had.
  for (const char* name : {"update.ini", "data/a.pak", "data/only-1.0.2.txt"})
    EXPECT_EQ(Read(Game("1.0.2") / name), Read(game / name)) << name;
  EXPECT_TRUE(fs::exists(game / "data" / "only-1.0.0.txt"));
}

// Covers two refusals, a step that does not continue the list and a version that contradicts
// update.ini. Both are found before the build starts, so neither an update file nor a changed list
// may appear.
TEST_F(PatchPublisherTest, ARefusedUpdateLeavesTheTreeAsItWas) {
  for (const char* version : {"1.0.0", "1.0.1", "1.0.2"})
    MakeGame(version);
  std::string error;
  ASSERT_TRUE(Publish("1.0.0", "1.0.1", &error)) << error;
  // Taken after the one good update and compared byte for byte after each refusal.
  const std::string list = Read(out() / "whelk" / "patch_list.txt");

  // 1.0.0 -> 1.0.2 would skip 1.0.1, which the list already offers.
  EXPECT_FALSE(Publish("1.0.0", "1.0.2", &error));
  EXPECT_NE(std::string::npos, error.find("ends at 1.0.1")) << error;
  EXPECT_EQ(list, Read(out() / "whelk" / "patch_list.txt"));
  EXPECT_FALSE(fs::exists(out() / "content" / "patch" / "patch1.0.2.tw2"));
  EXPECT_FALSE(fs::exists(out() / "whelk" / "kaldorpatch1.0.2.tw2.data"));

  // A new game whose update.ini names another version than the one asked
  // for: installations would fetch the update again and again.
  PatchPublisher::Options options;
  // The options are filled in here because the Publish() helper does not set a version. The old
  // side is 1.0.1, where the list ends, so the contradicting version is the only reason to refuse.
  options.old_dir = Game("1.0.1");
  options.new_dir = Game("1.0.2");
  options.out = out();
  options.content_url = "https://cdn.example/content";
  options.to_version = "1.0.3";
  EXPECT_FALSE(PatchPublisher(options).Publish(&result_, &error));
  EXPECT_NE(std::string::npos, error.find("names version 1.0.2, not 1.0.3")) << error;
  EXPECT_EQ(list, Read(out() / "whelk" / "patch_list.txt"));
}

}  // namespace
}  // namespace qvpublish
