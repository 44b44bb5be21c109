/*
 * Builds the launcher's surroundings in a temporary folder and takes them down again. Start()
 * brings up the content server first, because its deployment file must exist before the
 * environment can point at it, then sets the process-wide state, and makes the UI loop and
 * launcher process last. The destructor also copes with a Start() that failed part way.
 * Environment, current directory and switches belong to the whole process, so two benches must not
 * overlap.
 */
#include "tests/support/launcher_bench.h"

#include <stdlib.h>

#include "base/command_line.h"
#include "base/message_loop.h"
#include "install/install_state.h"
#include "launcher/launcher_process.h"
#include "tests/support/test_util.h"

namespace fs = std::filesystem;

namespace qv_test {

LauncherBench::LauncherBench() = default;

bool LauncherBench::Start(const std::vector<std::string>& switches,
                          ContentServer::Options server_options) {
  // Saved before any step that can fail; an empty value tells the destructor that there is no
  // directory to return to.
  old_cwd_ = fs::current_path();
  launcher_dir_ = temp_.path() / "launcher";
  tree_dir_ = temp_.path() / "tree";
  fs::create_directories(launcher_dir_);
  fs::create_directories(tree_dir_);
  server_ = std::make_unique<ContentServer>(tree_dir_, std::move(server_options));
  if (!server_->Start())
    return false;
  setenv("QV_DEPLOYMENT_FILE", server_->deployment_file().c_str(), 1);
  // The engine keeps its log under the local application data folder.
  setenv("XDG_DATA_HOME", (temp_.path() / "data_home").c_str(), 1);
  // The worker works in the launcher directory, as when the launcher runs.
  fs::current_path(launcher_dir_);

  telemetry_ = std::make_unique<ScopedTestTelemetry>();
  SetLauncherDirForTesting(launcher_dir_);
  ResetInstallStateForTesting();
  SetProcessSwitches(switches);

  // The real worker, started as "<launcher dir>/QVFerrow"; it finds its
  // engine beside its own file.
  const fs::path worker = launcher_dir_ / "QVFerrow";
  // exec replaces the shell with the worker, so the started process id is the worker's own, and
  // "$@" hands over the arguments unchanged.
  WriteTestFile(worker, "#!/bin/sh\nexec '" + (fs::path(QV_LAUNCHER_DIR) / "QVFerrow").string() +
                            "' \"$@\"\n");
  fs::permissions(worker, fs::perms::owner_all);
  ui_loop_ = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
  launcher_process_ = std::make_unique<LauncherProcess>();
  return true;
}

LauncherBench::~LauncherBench() {
  // Goes before the loop, which then runs once more so that tasks still queued are handled.
  launcher_process_.reset();
  if (ui_loop_) {
    ui_loop_->RunUntilIdle();
    ui_loop_.reset();
  }
  telemetry_.reset();
  ResetInstallStateForTesting();
  base::CommandLine::Reset();
  // Leaves the launcher directory before temp_, destroyed after this body, deletes it.
  if (!old_cwd_.empty())
    fs::current_path(old_cwd_);
  server_.reset();
  unsetenv("QV_DEPLOYMENT_FILE");
  unsetenv("XDG_DATA_HOME");
}

bool LauncherBench::RunUntil(const std::function<bool()>& done,
                             std::chrono::seconds limit,
                             std::chrono::milliseconds slice,
                             const std::function<void()>& between) {
  return RunLoopUntil(ui_loop_.get(), done, limit, slice, between);
}

}  // namespace qv_test
