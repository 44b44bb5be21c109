// The worker killed (SIGKILL) at random moments of a full download from the
// local content server, and started afresh each time: the download goes on
// from what is on disk, losing at most the one buffer each open transfer
// held, and the installed game ends exact.
//
// QV_FAULTS_KILLS, QV_FAULTS_GAME_MB, QV_FAULTS_FILES and QV_FAULTS_SEED make
// the campaign bigger (scripts/faults.sh); the figures are printed as lines
// starting with "[faults]".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "install/install_state.h"
#include "tests/faults/fault_bench.h"
#include "tests/support/test_util.h"

namespace qv_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The engine's write buffer: what a transfer holds between the socket and
// the disk.
constexpr int64_t kBufferBytes = 256 * 1024;

int EnvInt(const char* name, int fallback) {
  const char* value = getenv(name);
  return value && *value ? atoi(value) : fallback;
}

// Game files that content requests of the log lines [from, to) named and
// that are not in place in `game_dir`: the transfers a kill cut short.
int OpenTransfers(const fs::path& log, size_t from, const fs::path& game_dir) {
  std::set<std::string> open;
  std::ifstream in(log);
  std::string line;
  for (size_t n = 0; std::getline(in, line); ++n) {
    if (n < from || line.rfind("/content/", 0) != 0)
      continue;
    // "/content/<version>/<file> ..."
    const std::string uri = line.substr(0, line.find(' '));
    const size_t slash = uri.find('/', 9);
    if (slash == std::string::npos)
      continue;
    const std::string file = uri.substr(slash + 1);
    std::error_code ec;
    if (!fs::exists(game_dir / file, ec))
      open.insert(file);
  }
  return static_cast<int>(open.size());
}

TEST(WorkerKillTest, KilledAtRandomMomentsTheDownloadEndsExactWithLittleFetchedAgain) {
  const int kills = EnvInt("QV_FAULTS_KILLS", 10);
  const int game_mb = EnvInt("QV_FAULTS_GAME_MB", 40);
  const int files = EnvInt("QV_FAULTS_FILES", 24);
  const unsigned seed = static_cast<unsigned>(EnvInt("QV_FAULTS_SEED", std::random_device()()));
  std::printf("[faults] worker kills: %d kills, game of %d files, %d MiB, seed %u\n", kills, files,
              game_mb, seed);

  FaultBench bench;
  // Paced bodies keep the download long enough to be killed often, and keep
  // the sockets nearly empty, so what the server sent is what the worker got.
  ASSERT_TRUE(bench.Start({.access_log = true, .limit_rate = "3m"}));
  ASSERT_TRUE(bench.PublishGame(files, game_mb, 7));
  const int64_t total = static_cast<int64_t>([&] {
    int64_t bytes = 0;
    for (const auto& [name, data] : ReadTree(bench.demo_dir()))
      bytes += static_cast<int64_t>(data.size());
    return bytes;
  }());

  std::mt19937 random(seed);
  std::uniform_real_distribution<double> fraction(0.02, 0.95);
  std::vector<double> moments(static_cast<size_t>(kills));
  for (double& moment : moments)
    moment = fraction(random);
  std::sort(moments.begin(), moments.end());

  const fs::path log = bench.server().access_log();
  size_t log_lines = bench.ReadServerLog(0).lines;
  int64_t on_disk = bench.BytesOnDisk();
  int64_t fetched_again_total = 0;
  int64_t fetched_again_max = 0;
  int survived = 0;
  for (int k = 0; k < kills; ++k) {
    const int64_t kill_at = static_cast<int64_t>(moments[static_cast<size_t>(k)] * total);
    bench.StartDownload();
    // An early moment falls into the worker's start, planning or local check.
    ASSERT_TRUE(bench.RunUntil(
        [&] {
          return (bench.BytesOnDisk() >= kill_at && bench.WorkerPid() != 0) || bench.Succeeded() ||
                 bench.Failed();
        },
        120s));
    ASSERT_FALSE(bench.Failed()) << "kill " << k;
    if (bench.Succeeded())
      break;  // the download outran the moment chosen
    ASSERT_TRUE(bench.KillWorker()) << "kill " << k;
    // A fresh start follows; the old task goes without restarting anything.
    bench.StopDownload();
    ++survived;

    FaultBench::ServerFigures sent = bench.SettledServerLog(log_lines);
    const int64_t kept = bench.BytesOnDisk();
    const int open = OpenTransfers(log, log_lines, GetGameDir());
    const int64_t fetched_again = sent.bytes - (kept - on_disk);
    std::printf(
        "[faults] kill %d at %.0f%%: %d transfers open (%d requests cut), %lld bytes fetched "
        "again (bound %lld)\n",
        k + 1, 100.0 * static_cast<double>(kept) / static_cast<double>(total), open,
        sent.incomplete, static_cast<long long>(fetched_again),
        static_cast<long long>(open * kBufferBytes));
    EXPECT_LE(fetched_again, open * kBufferBytes) << "kill " << k + 1;
    fetched_again_total += fetched_again;
    fetched_again_max = std::max(fetched_again_max, fetched_again);
    log_lines = sent.lines;
    on_disk = kept;
  }

  bench.StartDownload();
  ASSERT_TRUE(bench.RunToEnd(180s)) << ReadTestFile(bench.bench().launcher_dir() / "qv_ferrow.log");
  FaultBench::ServerFigures last = bench.SettledServerLog(log_lines);
  EXPECT_EQ(last.bytes, total - on_disk) << "the last run fetched something again";
  EXPECT_TRUE(ReadTree(GetGameDir()) == ReadTree(bench.demo_dir()))
      << "the installed game differs from the published one";
  EXPECT_EQ(Ready, QueryInstallState());
  std::printf(
      "[faults] worker kills survived: %d; bytes fetched again: %lld in all, "
      "%lld at most after one kill, of %lld; installed game exact: %s\n",
      survived, static_cast<long long>(fetched_again_total),
      static_cast<long long>(fetched_again_max), static_cast<long long>(total),
      ReadTree(GetGameDir()) == ReadTree(bench.demo_dir()) ? "yes" : "NO");
  EXPECT_GE(survived, kills / 2) << "the download ran ahead of most kills";
}

}  // namespace
}  // namespace qv_test
