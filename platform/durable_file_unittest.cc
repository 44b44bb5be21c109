/*
 * Replaces small files atomically and checks both outcomes: new content and mode on success, old
 * content and a named cause on failure. Counting directory entries after each outcome shows
 * whether a temporary file stayed behind.
 */
#include "platform/durable_file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class DurableFileTest : public testing::Test {
 protected:
  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the mount is gone by the time
    // temp_ is. MNT_DETACH works even while something on the mount is in use.
    if (mounted_)
      umount2(dir_.c_str(), MNT_DETACH);
  }

  std::string Read(const fs::path& path) { return qv_test::ReadTestFile(path); }

  size_t Entries() {
    size_t count = 0;
    for (auto it = fs::directory_iterator(dir_); it != fs::directory_iterator(); ++it)
      ++count;
    return count;
  }

  qv_test::ScopedTempDir temp_;
  // Initialised from temp_, which must therefore stay declared first.
  const fs::path dir_ = temp_.path();
  bool mounted_ = false;
};

TEST_F(DurableFileTest, ReplacesTheFileWithItsModeAndLeavesNothingElse) {
  fs::path path = dir_ / "state.data";
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  ASSERT_TRUE(WriteFileAtomically(path, "Finish", 0755));
  EXPECT_EQ(Read(path), "Finish");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(Entries(), 1u);
  EXPECT_TRUE(FlushToDisk(path));
  EXPECT_TRUE(FlushToDisk(dir_));
}

// Whatever fails, the old file stays as it was and no temporary file is
// left behind; the cause is named.
TEST_F(DurableFileTest, FailuresKeepTheOldFileAndLeaveNoTemporaryFile) {
  fs::path path = dir_ / "update.ini";
  ASSERT_TRUE(WriteFileAtomically(path, "[Setting]\nVersion=1.0.0\n"));

  std::string error;
  // The name is taken by a directory: the rename fails.
  fs::create_directory(dir_ / "taken");
  EXPECT_FALSE(WriteFileAtomically(dir_ / "taken", "x", 0644, &error));
  EXPECT_NE(error.find("taken"), std::string::npos) << error;
  // The two entries are update.ini and the directory "taken"; a third would be a leftover
  // temporary file.
  EXPECT_EQ(Entries(), 2u);

  EXPECT_FALSE(WriteFileAtomically(dir_ / "missing" / "file", "x", 0644, &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(FlushToDisk(dir_ / "missing", &error));

  // A full disk, where the test may mount one.
  if (geteuid() == 0 && mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k") == 0) {
    // From here dir_ shows the empty tmpfs, which hides the earlier entries. So the file is
    // written anew, and one entry is expected below instead of two.
    mounted_ = true;
    ASSERT_TRUE(WriteFileAtomically(path, "[Setting]\nVersion=1.0.0\n"));
    // 256 KiB cannot fit on the 64 KiB disk, so the write fails before anything may replace the
    // old file.
    EXPECT_FALSE(WriteFileAtomically(path, std::string(256 * 1024, 'x'), 0644, &error));
    EXPECT_NE(error.find("No space left on device"), std::string::npos) << error;
    EXPECT_EQ(Read(path), "[Setting]\nVersion=1.0.0\n");
    EXPECT_EQ(Entries(), 1u);
  }
  fs::remove(dir_ / "taken");
}

}  // namespace
}  // namespace platform
