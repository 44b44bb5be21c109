// The publisher's documents read back with the worker's own readers: what
// qvpublish writes is what the worker understands.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ferrow/src/list_version.h"
#include "ferrow/src/server_file_lists.h"
#include "net/gzip_body.h"
#include "tests/support/local_http_server.h"
#include "tools/qvpublish/mini_package.h"
#include "tools/qvpublish/package_hasher.h"
#include "tools/qvpublish/package_kinds.h"
#include "tools/qvpublish/server_list_writer.h"

namespace qvpublish {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as empty text, so it
// shows up as a mismatch with the expected content.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Publishes a small directory and reads its list back, covering a name that needs XML escaping, a
// file split into parts, an empty file and a symbolic link.
TEST(QvpublishTest, FileListRoundTripsThroughTheWorkersReader) {
  qv_test::ScopedTempDir game, out;
  qv_test::WriteTestFile(game.path() / "update.ini", "[Setting]\nVersion=2.0.1208\n");
  qv_test::WriteTestFile(game.path() / "data/a b&<c>\".pak", "hello");
  // 22 bytes in all. With a part size of 10 the parts start at 0, 10 and 20, and the last holds
  // the remaining 2. Different letters give each part its own md5, so swapped parts would be
  // noticed.
  std::string big(10, 'x');
  big += std::string(10, 'y');
  big += "zz";
  qv_test::WriteTestFile(game.path() / "data/big.pak", big);
  qv_test::WriteTestFile(game.path() / "empty.txt", "");
  // The target lies outside the game directory; the link must be reported and must not appear in
  // the published content.
  fs::create_symlink("/etc/passwd", game.path() / "link");

  PackageHasher::Options options;
  options.destination = out.path() / "content" / "2.0.1208";
  options.part_size = 10;
  // More than one thread, while the checks below index the result: the order of entries must not
  // depend on which thread finishes first.
  options.jobs = 3;
  std::vector<PublishedFile> files;
  std::string error;
  // Capturing starts before Run because the message about the skipped link goes straight to
  // standard error.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(PackageHasher(options).Run(game.path(), &files, &error)) << error;
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("skipped (not a regular file): link"));

  std::string gzip, xml, gunzip_error;
  ASSERT_TRUE(GzipText(FileListXml("2.0.1208", files), &gzip));
  ASSERT_EQ(net::GunzipResult::kOk, net::GunzipBody(gzip, size_t{64} << 20, &xml, &gunzip_error));
  std::vector<ferrow::ServerFileEntry> read = ferrow::ReadFileList(xml, "");
  // Empty files are listed, but the worker never downloads them.
  ASSERT_EQ(3u, read.size()) << xml;
  // 5 bytes are below the part size, so the entry has no parts. The name must come back with its
  // special characters as they were on disk.
  EXPECT_EQ(
      (ferrow::ServerFileEntry{"data/a b&<c>\".pak", 5, "5d41402abc4b2a76b9719d911017c592", {}}),
      read[0]);
  EXPECT_EQ((ferrow::ServerFileEntry{"data/big.pak",
                                     22,
                                     "9223130f3354b27941c4e1e71e282199",
                                     {{"0", 0, 10, "336311a016184326ddbdd61edd4eeb52"},
                                      {"1", 10, 10, "0bbc18cdea1c4aaa17777d441214774a"},
                                      {"2", 20, 2, "25ed1bcb423b0b7200f485fc5ff71c8e"}}}),
            read[1]);
  EXPECT_EQ("update.ini", read[2].name);
  EXPECT_EQ(big, Read(options.destination / "data/big.pak"));
  EXPECT_EQ("hello", Read(options.destination / "data/a b&<c>\".pak"));
  EXPECT_FALSE(fs::exists(options.destination / "link"));
}

TEST(QvpublishTest, VersionListAndListNames) {
  std::string content;
  const PackageKind& kind6 = PackageKindFor(6);
  EXPECT_EQ(
      "qv4fix-2.0.1208.whelk.list",
      ferrow::ReadVersionList(
          VersionListXml("https://h/content/2.0.1208", kind6.ListName("2.0.1208")), "", &content));
  EXPECT_EQ("https://h/content/2.0.1208", content);
  // The launcher strips "qv4fix-" from the version the worker reports.
  EXPECT_EQ("qv4fix-2.0.1208", ferrow::VersionOfListName(kind6.ListName("2.0.1208")));
  // Kinds 4 and 1 report the bare version, unlike kind 6 with its prefix.
  EXPECT_EQ("2.0.1208", ferrow::VersionOfListName(PackageKindFor(4).ListName("2.0.1208")));
  EXPECT_EQ("2.0.1208", ferrow::VersionOfListName(PackageKindFor(1).ListName("2.0.1208")));
  // Stands for the kinds that have no list of their own and read that of kind 1.
  EXPECT_STREQ("qv3_setup.exe.data", PackageKindFor(3).data_name);
}

TEST(QvpublishTest, MiniPackageLineReplacesTheOldOneForTheSameFile) {
  qv_test::ScopedTempDir work;
  qv_test::WriteTestFile(work.path() / "qvmini-2.0.1.7z", "hello");
  const fs::path text = work.path() / "out/game_notice/minipkg_version";
  // The second line names the same package under version 2.0.0. The match is by file name and not
  // by version, so that line gets the new version, size and md5, while the 1.9.0 line must survive
  // unchanged.
  qv_test::WriteTestFile(text, "1.9.0 qvmini-1.9.0.7z 3 abc 0\n2.0.0 qvmini-2.0.1.7z 9 def 0\n");
  std::string error;
  ASSERT_TRUE(PublishMiniPackage(work.path() / "qvmini-2.0.1.7z", "2.0.1",
                                 work.path() / "out/content", text, &error))
      << error;
  EXPECT_EQ(
      "1.9.0 qvmini-1.9.0.7z 3 abc 0\n2.0.1 qvmini-2.0.1.7z 5 5d41402abc4b2a76b9719d911017c592 0\n",
      Read(text));
  EXPECT_EQ("hello", Read(work.path() / "out/content/qvmini-2.0.1.7z"));
}

}  // namespace
}  // namespace qvpublish
