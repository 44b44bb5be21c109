/*
 * Runs the queue on real temporary folders and compares what PendingEntries reports with what is
 * on disk. Entry names are made with times shifted back from now, so order and expiry can be
 * tested without waiting. The last test reads a committed report back byte for byte to check how
 * attachments are cut and refused.
 */
#include "crash_reporter/report_queue.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <fstream>
#include <sstream>

#include "crash_reporter/report_format.h"
#include "gtest/gtest.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace brakwell {
namespace {

namespace fs = std::filesystem;
using std::chrono::system_clock;

// Lists part files too, which PendingEntries hides. Sorted because directory order is unspecified.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReportQueueTest, OnlyCommittedReportsAreVisibleOldestFirst) {
  qv_test::ScopedTempDir temp;
  // Two levels are missing here, so EnsureExists has to create the parent as well.
  ReportQueue queue(temp.path() / "deep" / "crash_queue");
  ASSERT_TRUE(queue.EnsureExists());
  struct stat info;
  ASSERT_EQ(stat(queue.dir().c_str(), &info), 0);
  // The mask removes the file type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  system_clock::time_point now = system_clock::now();
  std::string newer = ReportQueue::NewEntryName(now, "r");
  std::string older = ReportQueue::NewEntryName(now - std::chrono::hours(2), "r");
  // The newer report is committed first, so the expected order can come only from the names, not
  // from the order of writing.
  for (const std::string& name : {newer, older}) {
    EntryWriter writer(queue, name);
    ASSERT_TRUE(writer.Open());
    ASSERT_TRUE(writer.Append("QVCR1 body of " + name));
    ASSERT_TRUE(writer.Commit());
  }
  {
    // The inner scope destroys this writer without a Commit, and the folder listing below must
    // then show no part file.
    EntryWriter abandoned(queue, ReportQueue::NewEntryName(now, "r"));
    ASSERT_TRUE(abandoned.Open());
    abandoned.Append("half a report");
    EXPECT_EQ(queue.PendingEntries().size(), 2u);  // the part file is not a report
  }
  EXPECT_EQ(queue.PendingEntries(),
            (std::vector<std::string>{older + ".report", newer + ".report"}));
  EXPECT_EQ(FilesIn(queue.dir()).size(), 2u) << "abandoned part file left behind";
  EXPECT_EQ(qv_test::ReadTestFile(queue.dir() / (older + ".report")), "QVCR1 body of " + older);
}

TEST(ReportQueueTest, PruneDropsOldReportsStalePartsAndTheOldestBeyondTheLimit) {
  qv_test::ScopedTempDir temp;
  ReportQueue queue(temp.path() / "q");
  ASSERT_TRUE(queue.EnsureExists());
  system_clock::time_point now = system_clock::now();

  // One hour past the age limit, so age alone removes it whatever the number of reports.
  std::string expired =
      ReportQueue::NewEntryName(now - ReportQueue::kMaxAge - std::chrono::hours(1), "r");
  qv_test::WriteTestFile(queue.dir() / (expired + ".report"), "x");
  std::vector<std::string> recent;
  // Makes 52 reports a minute apart, from 100 down to 49 minutes old. The first ones are the
  // oldest, and none is near the age limit.
  for (size_t i = 0; i < ReportQueue::kMaxEntries + 2; ++i) {
    recent.push_back(ReportQueue::NewEntryName(now - std::chrono::minutes(100 - i), "r") +
                     ".report");
    qv_test::WriteTestFile(queue.dir() / recent.back(), "x");
  }
  qv_test::WriteTestFile(queue.dir() / "stale.tmp", "x");
  // Dated two hours back, past the one-hour limit for part files, while fresh.tmp keeps its
  // present time and must survive.
  fs::last_write_time(queue.dir() / "stale.tmp",
                      fs::file_time_type::clock::now() - std::chrono::hours(2));
  qv_test::WriteTestFile(queue.dir() / "fresh.tmp", "x");  // a writer at work
  // This file and the next have neither of the queue's suffixes, so pruning must leave them alone.
  qv_test::WriteTestFile(queue.dir() / ".upload.lock", "");
  qv_test::WriteTestFile(queue.dir() / "notes.txt", "not ours to remove");

  queue.Prune(now);

  // The expired report goes by age, and then the first two of the remaining 52 go to get down to
  // 50.
  std::vector<std::string> expected(recent.begin() + 2, recent.end());
  EXPECT_EQ(queue.PendingEntries(), expected);
  EXPECT_FALSE(fs::exists(queue.dir() / "stale.tmp"));
  EXPECT_TRUE(fs::exists(queue.dir() / "fresh.tmp"));
  EXPECT_TRUE(fs::exists(queue.dir() / ".upload.lock"));
  EXPECT_TRUE(fs::exists(queue.dir() / "notes.txt"));
}

TEST(ReportQueueTest, FileAttachmentsKeepTheirTailAndRefuseWhatIsNotAFile) {
  qv_test::ScopedTempDir temp;
  ReportQueue queue(temp.path() / "q");
  ASSERT_TRUE(queue.EnsureExists());
  const std::string boundary = MakeBoundary();
  qv_test::WriteTestFile(temp.path() / "small.log", "whole");
  qv_test::WriteTestFile(temp.path() / "big.log", "HEAD" + std::string(100, '.') + "TAIL");
  // A plain open of a FIFO for reading blocks until a writer comes, so without the no-wait flag
  // this test would hang.
  ASSERT_EQ(mkfifo((temp.path() / "fifo.log").c_str(), 0600), 0);

  std::string name = ReportQueue::NewEntryName(system_clock::now(), "r");
  EntryWriter writer(queue, name);
  ASSERT_TRUE(writer.Open());
  EXPECT_TRUE(writer.AppendFilePart(boundary, "small.log", temp.path() / "small.log", 16));
  EXPECT_TRUE(writer.AppendFilePart(boundary, "big.log", temp.path() / "big.log", 16));
  // Taken before three refusals, a FIFO, a directory and a missing file. An equal count afterwards
  // shows that they added nothing, and the commit that follows shows that the writer stays usable.
  uint64_t before = writer.bytes_written();
  EXPECT_FALSE(writer.AppendFilePart(boundary, "fifo.log", temp.path() / "fifo.log", 16));
  EXPECT_FALSE(writer.AppendFilePart(boundary, "dir", temp.path(), 16));
  EXPECT_FALSE(writer.AppendFilePart(boundary, "gone.log", temp.path() / "gone.log", 16));
  EXPECT_EQ(writer.bytes_written(), before) << "a refused attachment wrote something";
  ASSERT_TRUE(writer.Commit());

  // small.log is under the limit and gets no "truncated." field. big.log has 4 + 100 + 4 = 108
  // bytes, and its last 16 are 12 dots and "TAIL".
  std::string expected = FilePartHeader(boundary, "small.log") + "whole\r\n" +
                         FormFieldPart(boundary, "truncated.big.log", "108") +
                         FilePartHeader(boundary, "big.log") + std::string(12, '.') + "TAIL\r\n";
  EXPECT_EQ(qv_test::ReadTestFile(queue.dir() / (name + ".report")), expected);
}

}  // namespace
}  // namespace brakwell
