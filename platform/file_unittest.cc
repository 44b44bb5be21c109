/*
 * Drives File and the copy, directory and descriptor helpers against real files, links, a FIFO
 * and, as root, a 64 KiB tmpfs. The fixture gives each test its own temporary directory, and what
 * a File wrote is read back by other means once it is closed. Failures are expected as return
 * values, with the cause checked through an error code or a message.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/durable_file.h"
#include "platform/file_copy.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

class FileTest : public testing::Test {
 protected:
  void TearDown() override {
    if (mounted_)
      umount2(mount_dir_.c_str(), MNT_DETACH);
  }

  // A 64 KiB file system of its own where the test may mount one.
  bool MountTinyDisk() {
    // The mount point is a subdirectory, so the mount hides nothing that a test keeps in dir_
    // itself, such as the source of a copy. False without root or when the mount fails; the caller
    // then skips.
    fs::create_directory(mount_dir_);
    mounted_ = geteuid() == 0 && mount("tmpfs", mount_dir_.c_str(), "tmpfs", 0, "size=64k") == 0;
    return mounted_;
  }

  std::string Read(const fs::path& path) { return qv_test::ReadTestFile(path); }

  qv_test::ScopedTempDir temp_;
  // Members are initialised in declaration order: temp_, then dir_ from it, then mount_dir_ from
  // dir_. Reordering them would build a path from an object that does not exist yet.
  const fs::path dir_ = temp_.path();
  const fs::path mount_dir_ = dir_ / "tiny";
  bool mounted_ = false;
};

// How opening fails, for each flag that can make it fail.
TEST_F(FileTest, OpeningFailsWithTheCauseAsAValue) {
  std::ofstream(dir_ / "there") << "x";
  // The target exists, so the no-follow case can fail only because of the link itself.
  fs::create_symlink(dir_ / "there", dir_ / "link");
  struct Case {
    const char* name;
    fs::path path;
    unsigned flags;
    FileError error;
  } cases[] = {
      {"missing file", dir_ / "missing", File::kRead, FileError::kNotFound},
      {"missing folder", dir_ / "no" / "file", File::kWrite | File::kCreate, FileError::kNotFound},
      {"exclusive on an existing file", dir_ / "there",
       File::kWrite | File::kCreate | File::kExclusive, FileError::kExists},
      {"no-follow on a link", dir_ / "link", File::kRead | File::kNoFollow, FileError::kIsLink},
  };
  for (const Case& c : cases) {
    File file(c.path, c.flags);
    EXPECT_FALSE(file.IsValid()) << c.name;
    EXPECT_EQ(file.error(), c.error) << c.name;
    EXPECT_FALSE(file.ErrorText().empty()) << c.name;
  }
  // The same link without kNoFollow opens its target.
  File followed(dir_ / "link", File::kRead);
  EXPECT_TRUE(followed.IsValid());
  EXPECT_EQ(followed.error(), FileError::kOk);
}

TEST_F(FileTest, PositionedWritesAndReadsLeaveThePositionAlone) {
  const fs::path path = dir_ / "data";
  File file(path, File::kRead | File::kWrite | File::kCreate, 0600);
  ASSERT_TRUE(file.IsValid());
  // This write moves the position to 4. The next one, at offset 10, leaves it there and stretches
  // the file to 10 + 4 = 14 bytes, with a gap from 4 to 9.
  ASSERT_TRUE(file.WriteAll("head", 4));
  ASSERT_TRUE(file.WriteAllAt(10, "tail", 4));
  EXPECT_EQ(file.Position(), 4);
  EXPECT_EQ(file.GetLength(), 14);
  EXPECT_TRUE(file.IsRegularFile());

  char buffer[32] = {};
  // A read past the end returns what is there.
  EXPECT_EQ(file.ReadAt(8, buffer, sizeof(buffer)), 6);
  // Of the 14 bytes, 6 remain from offset 8: two from the gap, which read as zeros, then "tail".
  // The explicit length is needed because the literal starts with a null character and would
  // otherwise give an empty string.
  EXPECT_EQ(std::string(buffer, 6), std::string("\0\0tail", 6));
  // Offset 14 is exactly the end, which is 0 bytes and not a failure (-1).
  EXPECT_EQ(file.ReadAt(14, buffer, sizeof(buffer)), 0);

  // Cuts off the last two bytes, so the first read below stops at 12 although the buffer holds 32,
  // and the second finds the end.
  ASSERT_TRUE(file.SetLength(12));
  ASSERT_TRUE(file.Seek(0));
  EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 12);
  EXPECT_EQ(file.Read(buffer, sizeof(buffer)), 0);
  ASSERT_TRUE(file.Flush());
  ASSERT_TRUE(file.Close());
  EXPECT_FALSE(file.IsValid());

  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The usual umasks clear only group and other bits, so 0600 must arrive exactly as asked.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// More pieces than one system call takes, with empty ones among them: all
// land in order from the offset.
TEST_F(FileTest, GatheredWritesPutEveryPieceInOrder) {
  std::vector<std::string> pieces;
  std::vector<File::Span> spans;
  std::string expected = "....";
  // Every seventh piece, from the first on, is empty: 429 of the 3000. Linux takes at most 1024
  // pieces in one gathered write, so even the 2571 others need three calls.
  for (int i = 0; i < 3000; ++i) {
    pieces.push_back(i % 7 == 0 ? std::string() : std::to_string(i) + ",");
    expected += pieces.back();
  }
  // The spans point into the strings, so they are collected only once `pieces` has stopped
  // growing. A reallocation would move short strings, whose bytes lie inside the string object,
  // and leave the spans dangling.
  for (const std::string& piece : pieces)
    spans.push_back({piece.data(), piece.size()});

  const fs::path path = dir_ / "gathered";
  File file(path, File::kWrite | File::kCreate);
  ASSERT_TRUE(file.WriteAll("....", 4));
  ASSERT_TRUE(file.WriteSpansAt(4, spans));
  ASSERT_TRUE(file.Close());
  EXPECT_EQ(Read(path), expected);
}

TEST_F(FileTest, TruncateAndAppendOnOpening) {
  const fs::path path = dir_ / "log";
  std::ofstream(path) << "old line\n";
  {
    // Nothing seeks to the end: kAppend alone puts the write after the old line. The inner block
    // closes the file before it is read back.
    File appended(path, File::kWrite | File::kAppend);
    ASSERT_TRUE(appended.WriteAll("new line\n", 9));
  }
  EXPECT_EQ(Read(path), "old line\nnew line\n");
  {
    File emptied(path, File::kWrite | File::kTruncate);
    ASSERT_TRUE(emptied.IsValid());
  }
  EXPECT_EQ(Read(path), "");
}

// The crash reporter's uploaders in two processes share a queue through this
// lock; two opens of one file stand for them.
TEST_F(FileTest, OnlyOneHolderOfTheExclusiveLock) {
  const fs::path path = dir_ / ".lock";
  File first(path, File::kRead | File::kWrite | File::kCreate);
  // Both opens are in one process, so the refusal below also shows that the lock belongs to the
  // open file and not to the process.
  File second(path, File::kRead | File::kWrite | File::kCreate);
  ASSERT_TRUE(first.TryLockExclusive());
  EXPECT_FALSE(second.TryLockExclusive());
  first.Unlock();
  EXPECT_TRUE(second.TryLockExclusive());
  // Closing gives the lock up without a call to Unlock().
  second.Close();
  EXPECT_TRUE(first.TryLockExclusive());
}

// A FIFO where a file was expected neither hangs the opening nor passes for
// a regular file.
TEST_F(FileTest, NoWaitOpensAFifoWithoutAWriter) {
  const fs::path path = dir_ / "fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // An ordinary read-only open of a FIFO waits for a writer. None ever comes here, so without
  // kNoWait the test would hang.
  File file(path, File::kRead | File::kNoWait);
  ASSERT_TRUE(file.IsValid());
  EXPECT_FALSE(file.IsRegularFile());
}

TEST_F(FileTest, AFullDiskIsNoSpace) {
  if (!MountTinyDisk())
    GTEST_SKIP() << "needs root to mount a small file system";
  const std::string block(16 * 1024, 'x');
  File file(mount_dir_ / "big", File::kWrite | File::kCreate);
  ASSERT_TRUE(file.IsValid());
  bool failed = false;
  // Sixteen blocks of 16 KiB ask for 256 KiB on a 64 KiB disk, so one of them must fail. The loop
  // stops there, so error() belongs to that write.
  for (int i = 0; i < 16 && !failed; ++i)
    failed = !file.WriteAllAt(i * static_cast<int64_t>(block.size()), block.data(), block.size());
  EXPECT_TRUE(failed);
  EXPECT_EQ(file.error(), FileError::kNoSpace);

  // A copy into the full disk fails the same way, naming the target.
  const fs::path source = dir_ / "source";
  std::ofstream(source) << std::string(128 * 1024, 'y');
  std::string error;
  EXPECT_FALSE(CopyFileContents(source, mount_dir_ / "copy", &error));
  EXPECT_NE(error.find("copy"), std::string::npos) << error;
}

TEST_F(FileTest, CopiesBytesAndRefusesALinkAsTarget) {
  const fs::path source = dir_ / "source";
  std::string content;
  // 31 is odd, so i * 31 takes all 256 byte values, null and newline included, before it repeats.
  for (int i = 0; i < 100000; ++i)
    content += static_cast<char>(i * 31);
  std::ofstream(source, std::ios::binary) << content;

  std::string error;
  ASSERT_TRUE(CopyFileContents(source, dir_ / "copy", &error)) << error;
  EXPECT_EQ(Read(dir_ / "copy"), content);
  // Copying again replaces, never appends.
  ASSERT_TRUE(CopyFileContents(source, dir_ / "copy", &error)) << error;
  EXPECT_EQ(Read(dir_ / "copy"), content);

  // The link's target does not exist. Following the link would create "elsewhere", so its absence
  // below shows that nothing was written through it.
  fs::create_symlink(dir_ / "elsewhere", dir_ / "trap");
  EXPECT_FALSE(CopyFileContents(source, dir_ / "trap", &error));
  EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(dir_ / "elsewhere"));

  EXPECT_FALSE(CopyFileContents(dir_ / "missing", dir_ / "copy2", &error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}

TEST_F(FileTest, MakeDirectoryTellsAnExistingNameApart) {
  FileError error = FileError::kOk;
  int system_error = 0;
  ASSERT_TRUE(MakeDirectory(dir_ / "new", &error, &system_error));
  struct stat st;
  ASSERT_EQ(stat((dir_ / "new").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));

  // A name already in the way and a missing parent must give different codes, so that a caller can
  // accept the first and still report the second.
  EXPECT_FALSE(MakeDirectory(dir_ / "new", &error, &system_error));
  EXPECT_EQ(error, FileError::kExists);
  EXPECT_NE(system_error, 0);

  EXPECT_FALSE(MakeDirectory(dir_ / "no" / "parent", &error, &system_error));
  EXPECT_EQ(error, FileError::kNotFound);
}

TEST_F(FileTest, DescriptorReadsForCStreams) {
  const fs::path path = dir_ / "stream";
  std::ofstream(path) << "0123456789";
  FILE* stream = fopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(ReadDescriptorAt(fileno(stream), 6, buffer, sizeof(buffer)), 4);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(GetDescriptorLength(fileno(stream)), 10);
  fclose(stream);
  // -1 is never an open descriptor. The result -1 keeps failure apart from 0, which means an empty
  // file or its end.
  EXPECT_EQ(GetDescriptorLength(-1), -1);
  EXPECT_EQ(ReadDescriptorAt(-1, 0, buffer, sizeof(buffer)), -1);
}

TEST_F(FileTest, FlushFileSystemNamesTheCause) {
  EXPECT_TRUE(FlushFileSystem(dir_));
  std::string error;
  EXPECT_FALSE(FlushFileSystem(dir_ / "missing", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace platform
