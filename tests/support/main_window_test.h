// A test fixture with the launcher's main window up on a UI loop, in a
// launcher directory of its own (a fresh temporary folder, HOME beside it),
// for tests that drive the real window: tray, web views.
//
//   class MyTest : public qv_test::MainWindowTest {};
//   TEST_F(MyTest, Something) { window_->ToggleNoticeDialog(); RunUntil(...); }
//
// The program must have made the toolkit's application and loaded the
// launcher's resources first (usually in a test environment).
//
// Thread: the test's main thread.
#ifndef TESTS_SUPPORT_MAIN_WINDOW_TEST_H_
#define TESTS_SUPPORT_MAIN_WINDOW_TEST_H_

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "base/message_loop.h"
#include "launcher/ui/main_dlg.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace qv_test {

class MainWindowTest : public ::testing::Test {
 protected:
  // Makes, initialises, centres and shows the main window.
  void SetUp() override;
  void TearDown() override;

  bool RunUntil(const std::function<bool()>& done,
                std::chrono::milliseconds limit = std::chrono::seconds(60));

  ScopedTempDir temp_;
  ScopedTestTelemetry telemetry_;
  std::unique_ptr<base::MessageLoop> ui_loop_;
  std::unique_ptr<CMainDlg> window_;
};

}  // namespace qv_test

#endif  // TESTS_SUPPORT_MAIN_WINDOW_TEST_H_
