// Faults around a full download that the player must not have to mend: the
// server gone for a while in the middle, and a disk that fills up.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "install/install_state.h"
#include "tests/faults/fault_bench.h"
#include "tests/faults/scoped_tmpfs.h"
#include "tests/support/test_util.h"

namespace qv_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int64_t TreeSize(const fs::path& dir) {
  int64_t bytes = 0;
  for (const auto& [name, data] : ReadTree(dir))
    bytes += static_cast<int64_t>(data.size());
  return bytes;
}

// The server stops answering (refused connections) for 20 s in the middle
// of the download and comes back: the download waits and completes by
// itself.
TEST(DownloadFaultsTest, AServerOutageInTheMiddleIsWaitedOut) {
  const char* seconds_text = getenv("QV_FAULTS_OUTAGE_S");
  const auto outage = std::chrono::seconds(seconds_text && *seconds_text ? atoi(seconds_text) : 20);
  FaultBench bench;
  ASSERT_TRUE(bench.Start({.limit_rate = "2m"}));
  ASSERT_TRUE(bench.PublishGame(10, 16, 11));
  const int64_t total = TreeSize(bench.demo_dir());

  bench.StartDownload();
  ASSERT_TRUE(bench.RunUntil(
      [&] { return bench.BytesOnDisk() >= total / 4 || bench.Succeeded() || bench.Failed(); },
      120s));
  ASSERT_FALSE(bench.Succeeded()) << "the download ended before the outage";
  ASSERT_FALSE(bench.Failed());
  const int64_t before = bench.BytesOnDisk();
  bench.server().Stop();
  bench.RunUntil([&] { return bench.Failed(); }, outage);
  ASSERT_FALSE(bench.Failed()) << "the download gave up during the outage";
  ASSERT_TRUE(bench.server().Start());
  const auto back = std::chrono::steady_clock::now();
  ASSERT_TRUE(bench.RunToEnd(180s)) << ReadTestFile(bench.bench().launcher_dir() / "qv_ferrow.log");
  const double after =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - back).count();
  EXPECT_TRUE(ReadTree(GetGameDir()) == ReadTree(bench.demo_dir()))
      << "the installed game differs from the published one";
  std::printf(
      "[faults] outage of %lld s at %.0f%% of the download: completed %.1f s after the "
      "server came back, nothing asked of the player\n",
      static_cast<long long>(outage.count()),
      100.0 * static_cast<double>(before) / static_cast<double>(total), after);
}

// The game's disk fills up during the download: the download fails with the
// cause on the progress line, the game is not marked installed, and once
// space is freed a new start completes it.
TEST(DownloadFaultsTest, AFullDiskFailsWithTheCauseAndARerunCompletes) {
  FaultBench bench;
  ASSERT_TRUE(bench.Start({}));
  ASSERT_TRUE(bench.PublishGame(8, 8, 5));
  const fs::path disk_dir = bench.bench().temp_dir() / "game_disk";
  ScopedTmpfs disk(disk_dir, "64m");
  if (!disk.mounted())
    GTEST_SKIP() << "no small file system to fill: mounting a tmpfs needs root";
  SetGameDir(disk_dir / "qv_tech");
  ASSERT_TRUE(disk.Fill(TreeSize(bench.demo_dir()) / 2));

  bench.StartDownload();
  ASSERT_TRUE(bench.RunUntil([&] { return bench.Succeeded() || bench.Failed(); }, 120s));
  EXPECT_TRUE(bench.Failed());
  EXPECT_NE(Ready, QueryInstallState());
  EXPECT_NE("Finish", ReadTestFile(bench.bench().launcher_dir() / "state.data"));
  bool cause_shown = false;
  for (const std::string& call : bench.delegate().calls) {
    if (call.rfind("SetProgressText 下载失败", 0) == 0 &&
        call.find("No space left on device") != std::string::npos) {
      cause_shown = true;
    }
  }
  EXPECT_TRUE(cause_shown) << "the player is not told the disk is full";

  disk.FreeSpace();
  bench.StartDownload();
  ASSERT_TRUE(bench.RunToEnd(120s));
  EXPECT_TRUE(ReadTree(GetGameDir()) == ReadTree(bench.demo_dir()));
  EXPECT_EQ(Ready, QueryInstallState());
}

}  // namespace
}  // namespace qv_test
