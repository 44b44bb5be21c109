/*
 * Runs PathGuard against a real temporary tree with a file and with links that lead inside the
 * root, outside it and to a missing target. One table holds paths to refuse, the other paths to
 * accept with their expected target and existence. Each test sends its whole table through a
 * single guard, so row order matters: later rows meet folders the earlier ones left in its cache.
 */
#include "ferrow_sdk/path_guard.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace ferrow_sdk {
namespace {

namespace fs = std::filesystem;

class PathGuardTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() replaces the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char name[] = "/tmp/qv_path_guard_XXXXXX";
    ASSERT_TRUE(mkdtemp(name));
    base_ = name;
    root_ = base_ / "game";
    fs::create_directories(root_ / "data");
    fs::create_directories(base_ / "outside");
    std::ofstream(root_ / "data" / "file.bin") << "x";
    fs::create_symlink(base_ / "outside", root_ / "out_link");
    fs::create_symlink(root_ / "data", root_ / "in_link");
    // The target is missing on purpose: the name looks free, yet creating a file through it would
    // write into `outside`.
    fs::create_symlink(base_ / "outside" / "missing", root_ / "dangling_out");
    fs::create_symlink("/etc/passwd", root_ / "data" / "passwd");
    std::string error;
    // Init() comes last because the root has to exist to be resolved.
    ASSERT_TRUE(guard_.Init(root_, &error)) << error;
  }
  // remove_all() deletes the links themselves, not what they point to.
  void TearDown() override { fs::remove_all(base_); }

  fs::path base_;
  fs::path root_;
  PathGuard guard_;
};

TEST_F(PathGuardTest, RefusesPathsThatLeaveTheRoot) {
  // Rows up to "./" fail on their text alone; from "out_link/x" on, the refusal depends on what is
  // on disk.
  const char* const kRefused[] = {
      "",
      "/etc/passwd",
      "\\Windows\\system32",
      "C:\\Windows\\x.dll",
      "c:x",
      "..",
      "../x",
      "a/../../x",
      "data/../../outside/x",
      "..\\x",
      "data\\..\\..\\x",
      "./",
      "out_link/x",
      "out_link",
      "dangling_out",
      "data/passwd",
      "data/file.bin/below",
      "data",
      // Again, now that the guard has seen these folders.
      "out_link/y",
      "data/file.bin/below2",
      "in_link/passwd",
      "data/passwd",
  };
  for (const char* path : kRefused) {
    fs::path target;
    bool exists = false;
    std::string error;
    EXPECT_FALSE(guard_.Resolve(path, &target, &exists, &error)) << path << " -> " << target;
    EXPECT_FALSE(error.empty()) << path;
  }
}

TEST_F(PathGuardTest, ResolvesPathsInsideTheRoot) {
  struct Case {
    const char* path;
    fs::path expected;  // below the root
    bool exists;
  };
  // In this order: later cases find their folder already resolved.
  const Case kCases[] = {
      {"a.pak", "a.pak", false},
      {"data/file.bin", "data/file.bin", true},
      {"data/other.bin", "data/other.bin", false},
      {"data\\new\\x.pak", "data/new/x.pak", false},
      {"data/new/y.pak", "data/new/y.pak", false},
      {"./data//x", "data/x", false},
      {"in_link/file.bin", "data/file.bin", true},
      {"in_link/z.bin", "data/z.bin", false},
      {"new/dir/x..y", "new/dir/x..y", false},
      {"new/dir/z", "new/dir/z", false},
      {"...", "...", false},
  };
  for (const Case& c : kCases) {
    fs::path target;
    // Starts as the opposite of the expected value, so a Resolve() that never sets it fails the
    // test.
    bool exists = !c.exists;
    std::string error;
    ASSERT_TRUE(guard_.Resolve(c.path, &target, &exists, &error)) << c.path << ": " << error;
    // The temporary directory may itself lie behind a link, and the guard returns link-free paths,
    // so the expected root is made canonical too.
    EXPECT_EQ(target, fs::canonical(root_) / c.expected) << c.path;
    EXPECT_EQ(exists, c.exists) << c.path;
  }
}

}  // namespace
}  // namespace ferrow_sdk
