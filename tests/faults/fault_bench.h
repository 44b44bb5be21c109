// FaultBench: the launcher's surroundings (LauncherBench) for the fault
// campaign, with what the campaign needs on top:
//
//  - copies of the worker and its engine in the launcher directory, as a
//    player has them, so the engine's "temp_download" is the bench's own and
//    the running worker is found (and killed) by its executable path without
//    touching any other worker on the machine;
//  - a demo game published into the content server's tree;
//  - a fresh download task (task manager and recording delegate) at a time,
//    run until it ends;
//  - the bytes the download has on disk, and the server's access log read
//    back as figures.
//
// Thread: the test's thread.
#ifndef TESTS_FAULTS_FAULT_BENCH_H_
#define TESTS_FAULTS_FAULT_BENCH_H_

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/support/content_server_fixture.h"
#include "tests/support/launcher_bench.h"
#include "tests/tasks/recording_delegate.h"

class TaskMgr;

namespace qv_test {

class FaultBench {
 public:
  // What the content server sent for the game's content, from its log.
  struct ServerFigures {
    int64_t bytes = 0;   // body bytes of content requests
    int requests = 0;    // content requests
    int incomplete = 0;  // of them, cut short (the client went away)
    size_t lines = 0;    // log lines read, for the next call's `from_line`
  };

  FaultBench();
  FaultBench(const FaultBench&) = delete;
  FaultBench& operator=(const FaultBench&) = delete;
  ~FaultBench();

  bool Start(ContentServer::Options server_options);
  // Makes the demo game (`files` files, about `size_mb` MiB) and publishes
  // it as the full package (kind 6).
  bool PublishGame(int files, int size_mb, int seed);

  LauncherBench& bench() { return bench_; }
  ContentServer& server() { return bench_.server(); }
  const std::filesystem::path& demo_dir() const { return demo_dir_; }
  std::filesystem::path temp_download_dir() const;
  RecordingDelegate& delegate() { return *delegate_; }

  // A fresh download task, as a new press of the start button.
  void StartDownload();
  // Ends the task (and with it the worker).
  void StopDownload();
  // Runs the UI loop (with the frame tick) until `done` or `limit`.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
  // Runs until the task has ended: true when the game is complete.
  bool RunToEnd(std::chrono::seconds limit);
  bool Succeeded() const;
  bool Failed() const;

  // The pid of the running worker of this bench; 0 when none runs.
  int WorkerPid() const;
  // SIGKILL to the worker; waits until it is gone.
  bool KillWorker();

  // Bytes the download has kept: files in the game directory plus partial
  // files in the temporary directory.
  int64_t BytesOnDisk() const;
  // The content server's log from `from_line` on.
  ServerFigures ReadServerLog(size_t from_line) const;
  // Waits until the server has logged every request that was open (a
  // request cut by a killed client is logged when the server notices).
  ServerFigures SettledServerLog(size_t from_line) const;

 private:
  LauncherBench bench_;
  std::filesystem::path access_log_;
  std::filesystem::path demo_dir_;
  std::unique_ptr<RecordingDelegate> delegate_;
  std::unique_ptr<TaskMgr> task_mgr_;
};

}  // namespace qv_test

#endif  // TESTS_FAULTS_FAULT_BENCH_H_
