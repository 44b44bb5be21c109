/*
 * Puts the real main window on a UI loop for each test and removes both afterwards. The launcher
 * directory, install state and switches are set before the window is created; TearDown() destroys
 * the window first and then drains the loop.
 */
#include "tests/support/main_window_test.h"

#include <cstdlib>
#include <filesystem>

#include "install/install_state.h"
#include "system/misc_utils.h"

namespace qv_test {

void MainWindowTest::SetUp() {
  const std::filesystem::path launcher_dir = temp_.path() / "launcher";
  std::filesystem::create_directories(launcher_dir);
  setenv("HOME", (temp_.path() / "home").c_str(), 1);
  SetLauncherDirForTesting(launcher_dir);
  ResetInstallStateForTesting();
  ResetMiscUtilsForTesting();
  SetProcessSwitches({});
  ui_loop_ = std::make_unique<base::MessageLoop>(base::MessageLoop::Type::kUI);
  window_ = std::make_unique<CMainDlg>();
  // window_ owns the dialog; if it also deleted itself, the reset in TearDown() could free it
  // twice.
  window_->SetAutoDelete(false);
  ASSERT_TRUE(window_->Create());
  window_->InitDialog();
  window_->CenterWindow();
  window_->show();
}

void MainWindowTest::TearDown() {
  if (window_)
    window_->DestroyWindow();
  window_.reset();
  if (ui_loop_) {
    ui_loop_->RunUntilIdle();
    ui_loop_.reset();
  }
  ResetInstallStateForTesting();
  unsetenv("HOME");
}

bool MainWindowTest::RunUntil(const std::function<bool()>& done,
                              std::chrono::milliseconds limit) {
  return RunLoopUntil(ui_loop_.get(), done, limit);
}

}  // namespace qv_test
