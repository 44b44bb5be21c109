// LauncherBench: the surroundings a download task has inside the launcher,
// for tests that drive the task manager against the real worker:
//
//  - a temporary folder with a launcher directory (the install state points
//    there and it is the current directory, as when the launcher runs) in
//    which "QVFerrow" starts the real worker of the build;
//  - the local content server serving an empty tree to publish into, with
//    QV_DEPLOYMENT_FILE pointing at it and XDG_DATA_HOME inside the folder;
//  - telemetry sent nowhere, the given launcher switches, the UI loop and
//    the launcher process (its IO thread).
//
//   LauncherBench bench;
//   ASSERT_TRUE(bench.Start({"--open_patch_module"}));
//   ... publish into bench.tree_dir(), then:
//   TaskMgr tasks(&delegate);
//   tasks.Start();
//   ASSERT_TRUE(bench.RunUntil([&] { return delegate.Has("RefreshStartButton"); }));
//
// Destroy whatever holds tasks first; the destructor undoes all of the
// above. Thread: the test's thread.
#ifndef TESTS_SUPPORT_LAUNCHER_BENCH_H_
#define TESTS_SUPPORT_LAUNCHER_BENCH_H_

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/content_server_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

class LauncherProcess;

namespace base {
class MessageLoop;
}

namespace qv_test {

class LauncherBench {
 public:
  LauncherBench();
  LauncherBench(const LauncherBench&) = delete;
  LauncherBench& operator=(const LauncherBench&) = delete;
  ~LauncherBench();

  // Sets everything up; false when the content server did not start.
  bool Start(const std::vector<std::string>& switches, ContentServer::Options server_options = {});

  const std::filesystem::path& temp_dir() const { return temp_.path(); }
  const std::filesystem::path& launcher_dir() const { return launcher_dir_; }
  const std::filesystem::path& tree_dir() const { return tree_dir_; }
  ContentServer& server() { return *server_; }
  base::MessageLoop* ui_loop() const { return ui_loop_.get(); }

  // Runs the UI loop in slices of `slice` until `done` holds or `limit` has
  // passed, calling `between` after every slice (the main window's frame
  // tick, for instance). Returns `done`.
  bool RunUntil(const std::function<bool()>& done,
                std::chrono::seconds limit = std::chrono::seconds(120),
                std::chrono::milliseconds slice = std::chrono::milliseconds(50),
                const std::function<void()>& between = nullptr);

 private:
  ScopedTempDir temp_;
  std::filesystem::path launcher_dir_, tree_dir_, old_cwd_;
  std::unique_ptr<ContentServer> server_;
  std::unique_ptr<ScopedTestTelemetry> telemetry_;
  std::unique_ptr<base::MessageLoop> ui_loop_;
  std::unique_ptr<LauncherProcess> launcher_process_;
};

}  // namespace qv_test

#endif  // TESTS_SUPPORT_LAUNCHER_BENCH_H_
