// The download engine (libFerrowSDK.so) driven through its C interface by
// ferrow_cli, against the local nginx content server and against a server
// that misbehaves on purpose.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>

#include "platform/paths.h"
#include "tests/engine/engine_harness.h"
#include "tests/support/content_server_fixture.h"

namespace qv_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int64_t kMiB = 1 << 20;
constexpr char kLocalCheck[] = "__DOWNLOAD_LOCAL_CHECK__";
constexpr char kRequestStart[] = "__DOWNLOAD_REQUEST_START__";

std::vector<std::string> ReportedFiles(const RunResult& run) {
  std::vector<std::string> files;
  for (const Report* report : run.Finishes()) {
    std::string path = report->String("filepath");
    if (!path.empty() && path.rfind("__", 0) != 0)
      files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<const Report*> DiskReports(const RunResult& run) {
  std::vector<const Report*> reports;
  for (const Report* report : run.Finishes()) {
    if (report->String("via") == "disk")
      reports.push_back(report);
  }
  return reports;
}

// Reports of one kind come at most 10 times a second.
void ExpectAtMostTenPerSecond(const std::vector<const Report*>& reports) {
  for (size_t i = 1; i < reports.size(); ++i)
    EXPECT_GE(reports[i]->ms - reports[i - 1]->ms, 95) << "report " << i;
}

// The progress report's bytes at (about) `ms`.
double BytesAt(const RunResult& run, long long ms, long long* at) {
  double bytes = 0;
  *at = 0;
  for (const Report* report : run.Progress()) {
    if (report->ms > ms)
      break;
    bytes = report->Number("bytes");
    *at = report->ms;
  }
  return bytes;
}

// Nothing the engine wrote anywhere holds a server's error page.
void ExpectNoErrorBodyIn(const fs::path& dir) {
  for (const std::string& file : EngineHarness::ListFiles(dir)) {
    EXPECT_EQ(EngineHarness::ReadFile(dir / file).find("error page"), std::string::npos) << file;
  }
}

// The server logs a request when it has ended; one cut short by the
// client is logged when the server notices, a moment later.
size_t WaitForRequests(const MisbehavingServer& server, size_t count) {
  for (int i = 0; i < 100 && server.Requests().size() < count; ++i)
    std::this_thread::sleep_for(50ms);
  return server.Requests().size();
}

class EngineE2eTest : public testing::Test {
 protected:
  void SetUp() override {
    setenv("XDG_DATA_HOME", (harness_.base() / "xdg").c_str(), 1);
    unsetenv("QV_DEPLOYMENT_FILE");
    unsetenv("QV_FERROW_STALL_TIMEOUT_MS");
    // Network trouble is retried until a file has not moved for this long.
    setenv("QV_FERROW_RETRY_BUDGET_MS", "3000", 1);
  }

  EngineHarness harness_;
};

// A fresh download over HTTPS (HTTP/2) of files of mixed sizes, awkward
// names and one file in parts; then a second run finds everything in place,
// and a third fetches only what was damaged in between.
TEST_F(EngineE2eTest, DownloadsOverHttpsAndFetchesOnlyWhatIsMissing) {
  const std::vector<std::pair<std::string, size_t>> kFiles = {
      {"empty.dat", 0},
      {"tiny.txt", 1},
      {"data/a.pak", 4095},
      {"data/b.pak", 65543},
      {"data/deep/c.pak", 1 * kMiB},
      {"数据/file name+1.pak", 3 * kMiB + 5},
      {"big/d.pak", 12 * kMiB},
  };
  std::vector<ContentFile> files;
  unsigned seed = 1;
  for (const auto& [name, size] : kFiles)
    files.push_back(harness_.AddContent("content/" + name, size, seed++));
  ContentFile split = harness_.AddContent("content/split/e.bin", 6 * kMiB + 123, 99);
  const std::vector<std::pair<int64_t, int64_t>> kParts = {
      {0, 2 * kMiB}, {2 * kMiB, 4 * kMiB}, {4 * kMiB, 6 * kMiB}, {6 * kMiB, 6 * kMiB + 123}};

  // The content tree is served from the harness's content folder.
  ContentServer server(harness_.content_dir());
  ASSERT_TRUE(server.Start());
  setenv("QV_DEPLOYMENT_FILE", server.deployment_file().c_str(), 1);

  cJSON* entries = cJSON_CreateArray();
  for (size_t i = 0; i < files.size(); ++i) {
    cJSON_AddItemToArray(entries,
                         FileEntry(kFiles[i].first, kFiles[i].first,
                                   static_cast<int64_t>(files[i].data.size()), files[i].md5));
  }
  for (size_t k = 0; k < kParts.size(); ++k) {
    auto [first, last] = kParts[k];
    cJSON_AddItemToArray(entries,
                         PartEntry("split/e.bin", "split/e.bin." + std::to_string(k), first, last,
                                   Md5Hex(split.data.substr(first, last - first))));
  }
  std::string command =
      harness_.DownloadCommand(server.HttpsUrl("/content"), entries, R"({"logopen":"true"})");

  RunResult first = harness_.Run({command});
  ASSERT_EQ(first.exit_code, 0) << first.output;
  ASSERT_NE(first.End(), nullptr);
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(first.End()->json.get(), "finished")));
  long long local_check = first.MsOf(kLocalCheck);
  long long request_start = first.MsOf(kRequestStart);
  ASSERT_GE(local_check, 0);
  EXPECT_LE(local_check, request_start);
  for (const Report* report : first.Finishes()) {
    if (report->String("filepath").rfind("__", 0) != 0) {
      EXPECT_GE(report->ms, request_start);
      EXPECT_FALSE(report->Has("error")) << report->String("error");
    }
  }
  std::vector<std::string> expected_reports;
  for (const auto& [name, size] : kFiles)
    expected_reports.push_back(name);
  for (size_t k = 0; k < kParts.size(); ++k)
    expected_reports.push_back("split/e.bin." + std::to_string(k));
  std::sort(expected_reports.begin(), expected_reports.end());
  EXPECT_EQ(ReportedFiles(first), expected_reports);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(EngineHarness::Md5OfFile(harness_.game_dir() / kFiles[i].first), files[i].md5)
        << kFiles[i].first;
  }
  EXPECT_EQ(EngineHarness::Md5OfFile(harness_.game_dir() / "split/e.bin"), split.md5);
  EXPECT_TRUE(EngineHarness::ListFiles(harness_.temp_download_dir()).empty());

  auto progress = first.Progress();
  ASSERT_FALSE(progress.empty());
  ExpectAtMostTenPerSecond(progress);
  const Report* last = progress.back();
  EXPECT_EQ(last->Number("progress"), 1.0);
  EXPECT_EQ(last->Number("bytes"), last->Number("size"));
  EXPECT_GE(last->Number("cost"), 0.0);
  EXPECT_LE(last->ms, first.End()->ms);

  fs::path engine_log =
      harness_.base() / "xdg" / "QVFerrow" / "Ferrow" / "Plexor_log" / "ferrow_engine.log";
  EXPECT_NE(EngineHarness::ReadFile(engine_log).find("job 1702400000123"), std::string::npos);

  RunResult second = harness_.Run({command});
  ASSERT_EQ(second.exit_code, 0) << second.output;
  EXPECT_TRUE(ReportedFiles(second).empty()) << second.output;
  auto disk = DiskReports(second);
  ASSERT_FALSE(disk.empty());
  ExpectAtMostTenPerSecond(disk);
  for (size_t i = 0; i < disk.size(); ++i) {
    EXPECT_LE(disk[i]->Number("bytes"), disk[i]->Number("size"));
    if (i > 0) {
      EXPECT_GE(disk[i]->Number("bytes"), disk[i - 1]->Number("bytes"));
    }
  }
  EXPECT_LE(disk.back()->ms, second.MsOf(kRequestStart));

  // Damage: a changed byte, a missing file, a short file, a bad part.
  auto flip = [](const fs::path& path, int64_t offset) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(offset);
    char c = static_cast<char>(file.get() ^ 0x5a);
    file.seekp(offset);
    file.put(c);
  };
  flip(harness_.game_dir() / "data/a.pak", 100);
  fs::remove(harness_.game_dir() / "data/deep/c.pak");
  fs::resize_file(harness_.game_dir() / "big/d.pak", 5 * kMiB);
  flip(harness_.game_dir() / "split/e.bin", 3 * kMiB);

  RunResult third = harness_.Run({command});
  ASSERT_EQ(third.exit_code, 0) << third.output;
  EXPECT_EQ(ReportedFiles(third), (std::vector<std::string>{"big/d.pak", "data/a.pak",
                                                            "data/deep/c.pak", "split/e.bin.1"}));
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(EngineHarness::Md5OfFile(harness_.game_dir() / kFiles[i].first), files[i].md5)
        << kFiles[i].first;
  }
  EXPECT_EQ(EngineHarness::Md5OfFile(harness_.game_dir() / "split/e.bin"), split.md5);
}

// Each file comes from a server behaving differently; one job holds them
// all, and every file ends as its server deserves.
TEST_F(EngineE2eTest, MisbehavingServers) {
  setenv("QV_FERROW_STALL_TIMEOUT_MS", "1000", 1);
  // Network trouble is retried until the file has not moved for the retry
  // budget: a number of requests that depends on the timing.
  constexpr size_t kUntilTheBudgetIsSpent = 0;
  struct Case {
    const char* behaviour;
    bool ok;
    const char* error;  // part of the error text when not ok
    size_t requests;
  };
  const Case kCases[] = {
      {"ok", true, "", 1},
      // Cut once: continued with a range.
      {"drop65536", true, "", 2},
      // Cut once by a server without ranges: fetched again from the start.
      {"norange+drop65536", true, "", 2},
      // Cut every time, but each range moves the file on.
      {"dropall65536", true, "", 5},
      // Cut every time and never moving on: given up once the budget is spent.
      {"norange+dropall65536", false, "connection dropped", kUntilTheBudgetIsSpent},
      {"status404", false, "HTTP error 404", 1},
      {"status500", false, "HTTP error 500", kUntilTheBudgetIsSpent},
      {"wrong", false, "md5 mismatch", 3},
      {"stall0", false, "no data received for 1 s", kUntilTheBudgetIsSpent},
  };
  MisbehavingServer server(harness_.content_dir(), harness_.base() / "requests.log");
  ASSERT_TRUE(server.Start());
  cJSON* entries = cJSON_CreateArray();
  std::vector<ContentFile> files;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    files.push_back(harness_.AddContent("f" + std::to_string(i) + ".bin", 300000 + i, 7 + i));
    cJSON_AddItemToArray(entries, FileEntry(std::string(kCases[i].behaviour) + "/" + files[i].name,
                                            files[i].name, 300000 + i, files[i].md5));
  }
  RunResult run = harness_.Run({harness_.DownloadCommand(server.Url(), entries)});
  ASSERT_EQ(run.exit_code, 1) << run.output;
  ASSERT_NE(run.End(), nullptr);
  std::string end_error = run.End()->String("error");
  auto requests = server.Requests();
  for (size_t i = 0; i < std::size(kCases); ++i) {
    const Case& c = kCases[i];
    SCOPED_TRACE(c.behaviour);
    auto reports = run.FinishesOf(files[i].name);
    ASSERT_EQ(reports.size(), 1u);
    std::string error = reports[0]->String("error");
    fs::path target = harness_.game_dir() / files[i].name;
    if (c.ok) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(EngineHarness::Md5OfFile(target), files[i].md5);
    } else {
      EXPECT_NE(error.find(files[i].name + ": "), std::string::npos) << error;
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      EXPECT_NE(end_error.find(error), std::string::npos);
      EXPECT_FALSE(fs::exists(target));
    }
    size_t count = std::count_if(requests.begin(), requests.end(), [&](const Json& request) {
      std::string path = cJSON_GetObjectItem(request.get(), "path")->valuestring;
      return path.find("/" + files[i].name) != std::string::npos;
    });
    if (c.requests == kUntilTheBudgetIsSpent)
      EXPECT_GE(count, 3u);
    else
      EXPECT_EQ(count, c.requests);
  }
  // The resumed request asked for the rest only.
  bool resumed = std::any_of(requests.begin(), requests.end(), [](const Json& request) {
    const cJSON* range = cJSON_GetObjectItem(request.get(), "range");
    std::string path = cJSON_GetObjectItem(request.get(), "path")->valuestring;
    return path.rfind("/drop65536/", 0) == 0 && cJSON_IsString(range) &&
           std::string(range->valuestring) == "bytes=65536-";
  });
  EXPECT_TRUE(resumed);
  ExpectNoErrorBodyIn(harness_.game_dir());
  ExpectNoErrorBodyIn(harness_.temp_download_dir());
  // What is kept can be resumed; a file that failed before its first byte
  // leaves nothing behind.
  for (const std::string& file : EngineHarness::ListFiles(harness_.temp_download_dir()))
    EXPECT_GT(fs::file_size(harness_.temp_download_dir() / file), 0u) << file;
}

// Servers that cannot be reached fail the file with the cause.
TEST_F(EngineE2eTest, UnreachableServers) {
  ContentFile file = harness_.AddContent("content/a.bin", 1000, 3);
  ContentServer nginx(harness_.content_dir());
  ASSERT_TRUE(nginx.Start());
  struct Case {
    std::string root_url;
    const char* error;
  };
  const Case kCases[] = {
      {"http://127.0.0.1:" + std::to_string(PickFreePort()), "cannot connect"},
      {"http://no-such-host.invalid", "cannot resolve"},
      // No deployment file: the throw-away CA is not trusted.
      {nginx.HttpsUrl("/content"), "certificate was rejected"},
      {"ftp://127.0.0.1:21/content", "Unsupported protocol"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.root_url);
    cJSON* entries = cJSON_CreateArray();
    cJSON_AddItemToArray(entries, FileEntry("a.bin", "a.bin", 1000, file.md5));
    RunResult run = harness_.Run({harness_.DownloadCommand(c.root_url, entries)});
    EXPECT_EQ(run.exit_code, 1) << run.output;
    auto reports = run.FinishesOf("a.bin");
    ASSERT_EQ(reports.size(), 1u) << run.output;
    EXPECT_NE(reports[0]->String("error").find(c.error), std::string::npos)
        << reports[0]->String("error");
    EXPECT_FALSE(fs::exists(harness_.game_dir() / "a.bin"));
  }
}

// A server whose certificate is refused would refuse every file: the job
// stops asking after the first refusals instead of paying a handshake per
// file, and every file fails with the cause.
TEST_F(EngineE2eTest, ACertificateRefusalFailsTheRestWithoutAHandshakeEach) {
  ContentFile file = harness_.AddContent("content/a.bin", 1000, 3);
  ContentServer nginx(harness_.content_dir());
  ASSERT_TRUE(nginx.Start());
  constexpr int kFiles = 100;
  cJSON* entries = cJSON_CreateArray();
  for (int i = 0; i < kFiles; ++i) {
    std::string name = "f" + std::to_string(i) + ".bin";
    cJSON_AddItemToArray(entries, FileEntry("a.bin", name.c_str(), 1000, file.md5));
  }
  // No deployment file: the throw-away CA is not trusted.
  RunResult run = harness_.Run({harness_.DownloadCommand(nginx.HttpsUrl("/content"), entries)});
  EXPECT_EQ(run.exit_code, 1) << run.output;
  int asked = 0;
  for (int i = 0; i < kFiles; ++i) {
    auto reports = run.FinishesOf("f" + std::to_string(i) + ".bin");
    ASSERT_EQ(reports.size(), 1u) << i;
    const std::string error = reports[0]->String("error");
    EXPECT_NE(error.find("certificate was rejected"), std::string::npos) << error;
    if (error.find("not fetched") == std::string::npos)
      ++asked;
  }
  // Only the transfers already running when the first refusal came back.
  EXPECT_GE(asked, 1);
  EXPECT_LE(asked, 4);
}

// The worker is killed in the middle of a large file; the next run continues
// the partial file and fetches little more than the rest.
TEST_F(EngineE2eTest, ResumesAfterTheProcessIsKilledMidFile) {
  const int64_t kSize = 48 * kMiB;
  ContentFile file = harness_.AddContent("big.bin", kSize, 11);
  MisbehavingServer server(harness_.content_dir(), harness_.base() / "requests.log");
  ASSERT_TRUE(server.Start());
  cJSON* entries = cJSON_CreateArray();
  cJSON_AddItemToArray(entries, FileEntry("big.bin", "big.bin", kSize, file.md5));
  std::string command = harness_.DownloadCommand(server.Url() + "/ok", entries);
  std::string limit = harness_.SpeedLimitCommand(8 * kMiB);

  fs::path output = harness_.base() / "killed.out";
  platform::Process process = harness_.Start({"--at", "0", limit, command}, output);
  ASSERT_TRUE(process.IsValid());
  double received_before_kill = 0;
  for (int i = 0; i < 200 && received_before_kill < 12 * kMiB; ++i) {
    std::this_thread::sleep_for(50ms);
    RunResult so_far = EngineHarness::Parse(EngineHarness::ReadFile(output));
    auto progress = so_far.Progress();
    if (!progress.empty())
      received_before_kill = progress.back()->Number("bytes");
  }
  ASSERT_TRUE(process.Terminate(9, true));
  ASSERT_GE(received_before_kill, 12 * kMiB);
  auto partial = EngineHarness::ListFiles(harness_.temp_download_dir());
  ASSERT_EQ(partial.size(), 1u);
  int64_t kept = static_cast<int64_t>(fs::file_size(harness_.temp_download_dir() / partial[0]));
  EXPECT_GE(kept, 8 * kMiB);
  size_t requests_before = WaitForRequests(server, 1);

  RunResult run = harness_.Run({command});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(EngineHarness::Md5OfFile(harness_.game_dir() / "big.bin"), file.md5);
  EXPECT_TRUE(EngineHarness::ListFiles(harness_.temp_download_dir()).empty());
  auto requests = server.Requests();
  ASSERT_GT(requests.size(), requests_before);
  const cJSON* range = cJSON_GetObjectItem(requests[requests_before].get(), "range");
  ASSERT_TRUE(cJSON_IsString(range));
  EXPECT_EQ(std::string(range->valuestring), "bytes=" + std::to_string(kept) + "-");
  double sent_after = 0;
  for (size_t i = requests_before; i < requests.size(); ++i)
    sent_after += cJSON_GetObjectItem(requests[i].get(), "sent")->valuedouble;
  EXPECT_LE(received_before_kill + sent_after - static_cast<double>(kSize), 4.0 * kMiB);
}

// A stop request ends the transfers within a second, says nothing more, and
// leaves the partial file for the next job.
TEST_F(EngineE2eTest, StopEndsQuietlyAndKeepsThePartialFile) {
  const int64_t kSize = 32 * kMiB;
  ContentFile file = harness_.AddContent("big.bin", kSize, 12);
  MisbehavingServer server(harness_.content_dir(), harness_.base() / "requests.log");
  ASSERT_TRUE(server.Start());
  cJSON* entries = cJSON_CreateArray();
  cJSON_AddItemToArray(entries, FileEntry("big.bin", "big.bin", kSize, file.md5));
  std::string command = harness_.DownloadCommand(server.Url() + "/ok", entries);

  RunResult run =
      harness_.Run({"--at", "0", harness_.SpeedLimitCommand(4 * kMiB), "--at", "1500",
                    harness_.StopCommand("downloadqueueclear"), "--at", "1501",
                    harness_.StopCommand("downloadcancel"), "--exit-at", "3000", command});
  ASSERT_EQ(run.exit_code, 3) << run.output;  // ended by --exit-at
  long long stopped_at = -1;
  for (const Report& report : run.reports) {
    if (report.kind == 'C' && report.method != "downloadsetoptions") {
      EXPECT_LT(report.call_us, 1000000) << report.method;
      if (stopped_at < 0)
        stopped_at = report.ms;
    }
  }
  ASSERT_GE(stopped_at, 0);
  EXPECT_EQ(run.End(), nullptr);
  for (const Report& report : run.reports) {
    if (report.kind != 'C') {
      EXPECT_LE(report.ms, stopped_at) << "a report after the stop";
    }
  }
  auto partial = EngineHarness::ListFiles(harness_.temp_download_dir());
  ASSERT_EQ(partial.size(), 1u);
  int64_t kept = static_cast<int64_t>(fs::file_size(harness_.temp_download_dir() / partial[0]));
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, kSize);

  size_t requests_before = WaitForRequests(server, 1);
  RunResult resumed = harness_.Run({command});
  ASSERT_EQ(resumed.exit_code, 0) << resumed.output;
  EXPECT_EQ(EngineHarness::Md5OfFile(harness_.game_dir() / "big.bin"), file.md5);
  auto requests = server.Requests();
  ASSERT_GT(requests.size(), requests_before);
  const cJSON* range = cJSON_GetObjectItem(requests[requests_before].get(), "range");
  ASSERT_TRUE(cJSON_IsString(range));
  EXPECT_EQ(std::string(range->valuestring), "bytes=" + std::to_string(kept) + "-");
}

// While files wait out a server that refuses connections (for up to the
// whole retry budget), a stop still ends the job at once and quietly.
TEST_F(EngineE2eTest, StopEndsAWaitForTheServerAtOnce) {
  unsetenv("QV_FERROW_RETRY_BUDGET_MS");
  ContentFile file = harness_.AddContent("a.bin", 1000, 15);
  cJSON* entries = cJSON_CreateArray();
  cJSON_AddItemToArray(entries, FileEntry("a.bin", "a.bin", 1000, file.md5));
  const std::string refused = "http://127.0.0.1:" + std::to_string(PickFreePort());
  RunResult run = harness_.Run({"--at", "4000", harness_.StopCommand("downloadqueueclear"), "--at",
                                "4001", harness_.StopCommand("downloadcancel"), "--exit-at", "5000",
                                harness_.DownloadCommand(refused, entries)});
  ASSERT_EQ(run.exit_code, 3) << run.output;
  EXPECT_EQ(run.End(), nullptr) << "the file gave up within 4 s instead of waiting";
  EXPECT_TRUE(run.FinishesOf("a.bin").empty());
  int stops = 0;
  for (const Report& report : run.reports) {
    if (report.kind == 'C' && report.method != "downloadsetoptions") {
      ++stops;
      EXPECT_LT(report.call_us, 1000000) << report.method;
    }
  }
  EXPECT_EQ(stops, 2);
}

// One limit for all connections, changed while the job runs, held within
// 10 % over a 5-second window.
TEST_F(EngineE2eTest, SpeedLimitIsSharedAndChangesWhileRunning) {
  cJSON* entries = cJSON_CreateArray();
  for (int i = 0; i < 4; ++i) {
    ContentFile file = harness_.AddContent("content/f" + std::to_string(i), 24 * kMiB, 20 + i);
    cJSON_AddItemToArray(
        entries, FileEntry("f" + std::to_string(i), "f" + std::to_string(i), 24 * kMiB, file.md5));
  }
  ContentServer server(harness_.content_dir());
  ASSERT_TRUE(server.Start());
  setenv("QV_DEPLOYMENT_FILE", server.deployment_file().c_str(), 1);
  RunResult run = harness_.Run({"--at", "0", harness_.SpeedLimitCommand(6 * kMiB), "--at", "3000",
                                harness_.SpeedLimitCommand(3 * kMiB), "--exit-at", "9000",
                                harness_.DownloadCommand(server.HttpsUrl("/content"), entries)});
  ASSERT_EQ(run.exit_code, 3) << run.output;  // ended by --exit-at
  long long t0, t1, t2, t3;
  double b0 = BytesAt(run, 1000, &t0), b1 = BytesAt(run, 3000, &t1);
  double b2 = BytesAt(run, 3900, &t2), b3 = BytesAt(run, 8900, &t3);
  double first = (b1 - b0) / ((t1 - t0) / 1000.0);
  double second = (b3 - b2) / ((t3 - t2) / 1000.0);
  EXPECT_NEAR(first, 6.0 * kMiB, 0.6 * kMiB);
  EXPECT_NEAR(second, 3.0 * kMiB, 0.3 * kMiB);
  EXPECT_GE(t3 - t2, 4800);
}

// Writes fail on a full disk: the file fails with the cause, nothing is
// reported done.
TEST_F(EngineE2eTest, FullDiskFailsTheFile) {
  ContentFile file = harness_.AddContent("big.bin", 8 * kMiB, 13);
  MisbehavingServer server(harness_.content_dir(), harness_.base() / "requests.log");
  ASSERT_TRUE(server.Start());
  cJSON* entries = cJSON_CreateArray();
  cJSON_AddItemToArray(entries, FileEntry("big.bin", "big.bin", 8 * kMiB, file.md5));
  std::string command = harness_.DownloadCommand(server.Url() + "/ok", entries);

  // A small tmpfs as the launcher directory's disk when we may mount one;
  // otherwise a file-size limit stands in for it.
  fs::path disk = harness_.base() / "small_disk";
  fs::create_directories(disk);
  bool mounted = geteuid() == 0 && mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") == 0;
  struct Unmount {
    fs::path path;
    bool active;
    ~Unmount() {
      if (active)
        umount2(path.c_str(), MNT_DETACH);
    }
  } unmount{disk, mounted};
  std::vector<std::string> args = {command};
  const char* cause = "No space left on device";
  if (mounted) {
    harness_.SetLauncherDir(disk / "launcher");
  } else {
    args = {"--fsize-limit", std::to_string(2 * kMiB), command};
    cause = "File too large";
  }
  RunResult run = harness_.Run(args);
  ASSERT_EQ(run.exit_code, 1) << run.output;
  auto reports = run.FinishesOf("big.bin");
  ASSERT_EQ(reports.size(), 1u);
  std::string error = reports[0]->String("error");
  EXPECT_NE(error.find("big.bin: cannot write"), std::string::npos) << error;
  EXPECT_NE(error.find(cause), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(harness_.game_dir() / "big.bin"));
}

// A file that cannot be created fails with the cause, whether its bytes are
// all in before the failure shows (a small file) or not (a large one); the
// other files go on.
TEST_F(EngineE2eTest, FileThatCannotBeCreatedFailsWithTheCause) {
  ContentFile good = harness_.AddContent("good.bin", 5000, 17);
  const std::vector<std::pair<std::string, size_t>> kBlocked = {{"small.bin", 3000},
                                                                {"large.bin", 8 * kMiB}};
  MisbehavingServer server(harness_.content_dir(), harness_.base() / "requests.log");
  ASSERT_TRUE(server.Start());
  fs::create_directories(harness_.game_dir());
  cJSON* entries = cJSON_CreateArray();
  cJSON_AddItemToArray(entries, FileEntry("good.bin", "good.bin", 5000, good.md5));
  std::vector<fs::path> temp_paths;
  unsigned seed = 18;
  for (const auto& [name, size] : kBlocked) {
    ContentFile file = harness_.AddContent(name, size, seed++);
    cJSON_AddItemToArray(entries, FileEntry(name, name, static_cast<int64_t>(size), file.md5));
    // A directory where the engine keeps the file until it is verified.
    std::string target = (fs::canonical(harness_.game_dir()) / name).string();
    temp_paths.push_back(harness_.temp_download_dir() /
                         (Md5Hex(target) + "-" + file.md5 + ".part"));
    fs::create_directories(temp_paths.back());
  }
  RunResult run = harness_.Run({harness_.DownloadCommand(server.Url() + "/ok", entries)});
  ASSERT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(EngineHarness::Md5OfFile(harness_.game_dir() / "good.bin"), good.md5);
  for (size_t i = 0; i < kBlocked.size(); ++i) {
    const std::string& name = kBlocked[i].first;
    auto reports = run.FinishesOf(name);
    ASSERT_EQ(reports.size(), 1u) << name;
    EXPECT_EQ(reports[0]->String("error"),
              name + ": cannot open " + temp_paths[i].string() + ": Is a directory");
    EXPECT_FALSE(fs::exists(harness_.game_dir() / name)) << name;
  }
}

// What strace sees of a job: the game's file system is flushed after the
// last file is in place and before the job says it finished, since the host
// records a finished install the moment it hears of it and a power cut must
// not leave that record ahead of the files.
TEST_F(EngineE2eTest, FilesAreOnDiskBeforeTheJobSaysFinished) {
  const fs::path strace = platform::FindProgramOnPath("strace");
  if (strace.empty())
    GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
  ContentFile small = harness_.AddContent("a.bin", 5000, 15);
  ContentFile large = harness_.AddContent("data/b.bin", 3 * kMiB, 16);
  MisbehavingServer server(harness_.content_dir(), harness_.base() / "requests.log");
  ASSERT_TRUE(server.Start());
  cJSON* entries = cJSON_CreateArray();
  cJSON_AddItemToArray(entries, FileEntry("a.bin", "a.bin", 5000, small.md5));
  cJSON_AddItemToArray(entries, FileEntry("data/b.bin", "data/b.bin", 3 * kMiB, large.md5));
  std::string command = harness_.DownloadCommand(server.Url() + "/ok", entries);
  const fs::path trace = harness_.base() / "trace";
  harness_.SetWrapper({strace.string(), "-f", "-qq", "-s", "200", "-o", trace.string(), "-e",
                       "trace=rename,renameat,renameat2,syncfs,write"});
  RunResult run = harness_.Run({command});
  std::string lines = EngineHarness::ReadFile(trace);
  if (run.exit_code != 0 && lines.empty())
    GTEST_SKIP() << "strace cannot trace here (no ptrace): " << run.output;
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_NE(run.End(), nullptr);
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(run.End()->json.get(), "finished")));

  size_t last_rename = lines.rfind(harness_.game_dir().string() + "/data/b.bin");
  size_t first_rename = lines.find(harness_.game_dir().string() + "/a.bin");
  size_t sync = lines.find("syncfs(");
  size_t end = lines.find("__DOWNLOAD_END__");
  ASSERT_NE(first_rename, std::string::npos) << lines;
  ASSERT_NE(last_rename, std::string::npos) << lines;
  ASSERT_NE(sync, std::string::npos) << "no flush before the end: " << lines;
  ASSERT_NE(end, std::string::npos) << lines;
  EXPECT_LT(std::max(first_rename, last_rename), sync) << lines;
  EXPECT_LT(sync, end) << lines;
  std::string sync_line = lines.substr(sync, lines.find('\n', sync) - sync);
  EXPECT_EQ(sync_line.substr(sync_line.size() - 3), "= 0") << sync_line;
}

// Paths that would leave the game directory are refused; the others go on.
TEST_F(EngineE2eTest, RefusesPathsThatLeaveTheRoot) {
  ContentFile file = harness_.AddContent("a.bin", 5000, 14);
  MisbehavingServer server(harness_.content_dir(), harness_.base() / "requests.log");
  ASSERT_TRUE(server.Start());
  fs::path outside = harness_.base() / "outside";
  fs::create_directories(outside);
  fs::create_directories(harness_.game_dir());
  fs::create_symlink(outside, harness_.game_dir() / "link");
  const std::vector<std::string> kRefused = {
      "../escaped.bin",         (outside / "absolute.bin").string(),
      "sub/../../escaped2.bin", "link/through_link.bin",
      "..\\escaped3.bin",       "C:\\Windows\\x.dll"};
  cJSON* entries = cJSON_CreateArray();
  cJSON_AddItemToArray(entries, FileEntry("a.bin", "kept/a.bin", 5000, file.md5));
  for (const std::string& path : kRefused)
    cJSON_AddItemToArray(entries, FileEntry("a.bin", path, 5000, file.md5));
  // A part is written into the file its address names: that is checked too.
  cJSON_AddItemToArray(entries, PartEntry("../a.bin", "a.bin.1", 0, 5000, file.md5));
  RunResult run = harness_.Run({harness_.DownloadCommand(server.Url() + "/ok", entries)});
  ASSERT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(EngineHarness::Md5OfFile(harness_.game_dir() / "kept/a.bin"), file.md5);
  for (const std::string& path : kRefused) {
    auto reports = run.FinishesOf(path);
    ASSERT_EQ(reports.size(), 1u) << path;
    EXPECT_NE(reports[0]->String("error").find("refused"), std::string::npos) << path;
  }
  EXPECT_EQ(run.FinishesOf("a.bin.1").size(), 1u);
  EXPECT_TRUE(EngineHarness::ListFiles(outside).empty());
  EXPECT_FALSE(fs::exists(harness_.base() / "escaped.bin"));
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
}  // namespace qv_test
