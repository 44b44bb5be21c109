/*
 * Runs a real download against a local content server so that tests can disturb it and measure the
 * result. Start must come first, since it brings up the server and the launcher directory;
 * PublishGame then fills the server, and StartDownload creates a TaskMgr that reports to a
 * RecordingDelegate. Nothing advances by itself: RunUntil runs the UI loop and ticks the TaskMgr.
 * Success and failure are read from the delegate's recorded calls and state.data, while the worker
 * process, the bytes on disk and the server's access log are examined from outside.
 */
#include "tests/faults/fault_bench.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "install/install_state.h"
#include "launcher/task_mgr.h"
#include "tests/support/test_util.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace qv_test {

namespace {

constexpr char kWorker[] = "QVFerrow";
constexpr char kEngine[] = "libFerrowSDK.so";

// Errors are not reported: a directory that doesn't exist yet counts as 0 bytes, so callers can
// poll before the download has created it.
int64_t TreeBytes(const fs::path& dir) {
  int64_t bytes = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    std::error_code size_ec;
    if (it->is_regular_file(size_ec))
      bytes += static_cast<int64_t>(it->file_size(size_ec));
  }
  return bytes;
}

}  // namespace

FaultBench::FaultBench() = default;

FaultBench::~FaultBench() {
  StopDownload();
}

bool FaultBench::Start(ContentServer::Options server_options) {
  if (!bench_.Start({}, std::move(server_options)))
    return false;
  // The bench's worker is a script that runs the build's worker; a copy
  // of the programs makes this launcher directory a player's.
  std::error_code ec;
  // Removing the script first makes the copy a new file. WorkerPid depends on this copy, because
  // it looks for a process whose executable is exactly this path.
  fs::remove(bench_.launcher_dir() / kWorker, ec);
  for (const char* name : {kWorker, kEngine}) {
    fs::copy_file(fs::path(QV_LAUNCHER_DIR) / name, bench_.launcher_dir() / name,
                  fs::copy_options::overwrite_existing, ec);
    if (ec)
      return false;
  }
  access_log_ = server().access_log();
  delegate_ = std::make_unique<RecordingDelegate>();
  return true;
}

bool FaultBench::PublishGame(int files, int size_mb, int seed) {
  demo_dir_ = bench_.temp_dir() / "demo";
  return RunTool({"/usr/bin/python3",
                  std::string(QV_SOURCE_DIR) + "/tools/demo_game/make_demo_game.py", "--out",
                  demo_dir_.string(), "--version", "1.0.0", "--files", std::to_string(files),
                  "--size-mb", std::to_string(size_mb), "--seed", std::to_string(seed)}) &&
         RunTool({(fs::path(QV_LAUNCHER_DIR) / "qvpublish").string(), "--game", demo_dir_.string(),
                  "--out", bench_.tree_dir().string(), "--content-url",
                  server().HttpsUrl("/content"), "--kind", "6"});
}

fs::path FaultBench::temp_download_dir() const {
  return bench_.launcher_dir() / "temp_download";
}

// The old TaskMgr has to go before the delegate is replaced, because it was given a plain pointer
// to it. The new delegate starts with no recorded calls, so an earlier failure doesn't make
// Failed() true for this run.
void FaultBench::StartDownload() {
  StopDownload();
  delegate_ = std::make_unique<RecordingDelegate>();
  task_mgr_ = std::make_unique<TaskMgr>(delegate_.get());
  task_mgr_->Start();
}

void FaultBench::StopDownload() {
  task_mgr_.reset();
}

bool FaultBench::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  // Ticks between the slices stand in for the main window's frame timeline.
  return RunLoopUntil(bench_.ui_loop(), done, limit, 50ms, [this] {
    if (task_mgr_)
      task_mgr_->Tick();
  });
}

// Stops at the first success or failure. A timeout also returns false, so a caller that needs the
// difference must ask Failed().
bool FaultBench::RunToEnd(std::chrono::seconds limit) {
  RunUntil([this] { return Succeeded() || Failed(); }, limit);
  return Succeeded();
}

bool FaultBench::Succeeded() const {
  return delegate_ && delegate_->Has("RefreshStartButton") && !Failed() &&
         ReadTestFile(bench_.launcher_dir() / "state.data") == "Finish";
}

bool FaultBench::Failed() const {
  return delegate_ && delegate_->Has("OfferDownloadRetry");
}

// Compares each process's /proc exe link with this launcher directory's worker, so workers started
// from other directories are not matched. An unreadable link gives an empty path and is passed
// over; 0 means no worker is running.
int FaultBench::WorkerPid() const {
  const fs::path worker = bench_.launcher_dir() / kWorker;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos)
      continue;
    std::error_code link_ec;
    if (fs::read_symlink(entry.path() / "exe", link_ec) == worker)
      return std::stoi(name);
  }
  return 0;
}

bool FaultBench::KillWorker() {
  int pid = WorkerPid();
  if (pid == 0 || kill(pid, SIGKILL) != 0)
    return false;
  // Gone once /proc no longer shows it running (its parent reaps it).
  for (int i = 0; i < 200; ++i) {
    // Waits up to 200 rounds of 10 ms, about 2 s. A new worker with another pid also counts as the
    // old one being gone.
    if (WorkerPid() != pid)
      return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

int64_t FaultBench::BytesOnDisk() const {
  return TreeBytes(GetGameDir()) + TreeBytes(temp_download_dir());
}

FaultBench::ServerFigures FaultBench::ReadServerLog(size_t from_line) const {
  ServerFigures figures;
  std::ifstream log(access_log_);
  std::string line;
  while (std::getline(log, line)) {
    // `lines` counts skipped lines too, so it can serve as the next from_line. With from_line 3
    // and 5 lines in the log, the first three are skipped, two are examined and lines ends at 5.
    if (figures.lines++ < from_line)
      continue;
    std::istringstream fields(line);
    std::string uri, completion;
    int status = 0;
    int64_t bytes = 0;
    fields >> uri >> status >> bytes >> completion;
    if (uri.rfind("/content/", 0) != 0)
      continue;
    ++figures.requests;
    figures.bytes += bytes;
    // A request that was cut off leaves this field empty in the log, so the read fails and
    // completion is not "OK".
    if (completion != "OK")
      ++figures.incomplete;
  }
  return figures;
}

FaultBench::ServerFigures FaultBench::SettledServerLog(size_t from_line) const {
  ServerFigures last = ReadServerLog(from_line);
  // nginx notices a vanished client at its next write; paced bodies write
  // several times a second.
  for (int quiet = 0, i = 0; quiet < 10 && i < 200; ++i) {
    std::this_thread::sleep_for(50ms);
    ServerFigures now = ReadServerLog(from_line);
    // The log is settled after 10 polls in a row without a new line, about half a second; one new
    // line starts the count again. After 200 polls, about 10 s, the latest figures are returned
    // anyway.
    quiet = now.lines == last.lines ? quiet + 1 : 0;
    last = now;
  }
  return last;
}

}  // namespace qv_test
