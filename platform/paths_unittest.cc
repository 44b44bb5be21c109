#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Game paths hold Chinese characters: text and path convert both ways
// without loss, and the system finds the file by the converted path.
TEST(PathsTest, Utf8TextAndPathsRoundTrip) {
  qv_test::ScopedTempDir temp;
  const std::string text = PathToUtf8(temp.path()) + "/游戏目录/更新.ini";
  const fs::path path = PathFromUtf8(text);
  EXPECT_EQ(PathToUtf8(path), text);
  EXPECT_EQ(PathToUtf8(path.filename()), "更新.ini");
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "[Setting]\n";
  EXPECT_TRUE(fs::is_regular_file(PathFromUtf8(text)));
  bool listed = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path()))
    listed = listed || PathToUtf8(entry.path().filename()) == "更新.ini";
  EXPECT_TRUE(listed);
}

TEST(PathsTest, TemporaryDirectoriesAreNewAndPrivate) {
  const fs::path first = CreateTemporaryDirectory("qv_paths_test");
  const fs::path second = CreateTemporaryDirectory("qv_paths_test");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(first.filename().string().rfind("qv_paths_test", 0), 0u);
  struct stat st;
  ASSERT_EQ(stat(first.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  fs::remove_all(first);
  fs::remove_all(second);
}

TEST(PathsTest, ExecutableFiles) {
  qv_test::ScopedTempDir temp;
  const fs::path script = temp.path() / "run.sh";
  std::ofstream(script) << "#!/bin/sh\n";
  EXPECT_FALSE(IsExecutableFile(script));
  fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
  EXPECT_TRUE(IsExecutableFile(script));
  EXPECT_FALSE(IsExecutableFile(temp.path() / "missing"));
  EXPECT_TRUE(IsExecutableFile(GetExecutablePath()));
}

TEST(PathsTest, HomeDirFromTheEnvironmentOnlyWhenAbsolute) {
  {
    qv_test::ScopedEnv home("HOME", "/home/player");
    EXPECT_EQ(GetHomeDir(), fs::path("/home/player"));
  }
  {
    // A relative HOME would make the desktop folder depend on where the
    // launcher was started; the user database answers instead.
    qv_test::ScopedEnv home("HOME", "relative");
    const fs::path dir = GetHomeDir();
    EXPECT_TRUE(dir.empty() || dir.is_absolute()) << dir;
  }
}

}  // namespace
}  // namespace platform
