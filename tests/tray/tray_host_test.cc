// The main window with a real tray host: on a virtual X server (Xvfb) with a
// notification area (trayer) the launcher's icon is embedded, closing hides
// the window, the icon brings it back, and when the tray host ends a hidden
// window shows itself again. With QV_SCREENSHOT_DIR set the test also keeps
// pictures of the screen: the main window at scale 100 and 200, the tray
// menu, the speed-limit dialog and a message box.

#include <unistd.h>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/message_loop.h"
#include "install/install_state.h"
#include "launcher/ui/main_dlg.h"
#include "launcher/ui/soui_init.h"
#include "launcher/ui/soui_loader.h"
#include "launcher/ui/speed_limit_dlg.h"
#include "platform/process.h"
#include "system/misc_utils.h"
#include "tests/support/local_http_server.h"
#include "tests/support/main_window_test.h"
#include "tests/support/test_util.h"
#include "tests/support/virtual_display.h"
#include "uikit/application.h"
#include "uikit/message_box_dialog.h"
#include "uikit/qt_message_pump.h"
#include "uikit/qt_tray_icon.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A virtual screen and a tray host on it, for the whole program: Qt takes
// its display when the application object is made.
class TrayHostEnvironment : public ::testing::Environment {
 public:
  static TrayHostEnvironment* Get() { return instance_; }

  void SetUp() override {
    instance_ = this;
    qv_test::WriteTestFile(temp_.path() / "deploy.ini",
                           "[deployment]\n"
                           "telemetry_http = http://127.0.0.1:1/t\n"
                           "telemetry_https = https://127.0.0.1:1/t\n"
                           "public_ip_host = 127.0.0.1:1\n");
    setenv("QV_DEPLOYMENT_FILE", (temp_.path() / "deploy.ini").c_str(), 1);
    skip_reason_ = display_.Start(temp_.path());
    if (skip_reason_.empty())
      skip_reason_ = StartTrayHost();
    if (!skip_reason_.empty())
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    uikit::QtMessagePump::Install();
    loader_ = std::make_unique<CSouiLoader>(QString::fromLatin1(kLauncherHostClassName));
    LoadLauncherResources(loader_->app());
    if (skip_reason_.empty() &&
        !WaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 10s))
      skip_reason_ = "the tray host did not take the notification area";
  }

  void TearDown() override {
    loader_.reset();
    StopTrayHost();
    display_.Stop();
  }

  const std::string& skip_reason() const { return skip_reason_; }
  const fs::path& temp() const { return temp_.path(); }

  std::string StartTrayHost() {
    const std::optional<fs::path> trayer = qv_test::FindSystemProgram("trayer");
    if (!trayer)
      return "no tray host (the package trayer is not installed)";
    platform::LaunchOptions options;
    options.stderr_file = temp_.path() / "trayer.log";
    tray_host_ = platform::LaunchProcess(
        {trayer->string(), "--edge", "top", "--align", "right", "--widthtype", "pixel", "--width",
         "160", "--height", "32", "--SetDockType", "true", "--transparent", "false", "--tint",
         "0x202838"},
        options);
    return tray_host_.IsValid() ? std::string() : "trayer could not be started";
  }

  void StopTrayHost() {
    if (tray_host_.IsValid())
      tray_host_.Terminate(0, true);
    tray_host_ = platform::Process();
  }

 private:
  static TrayHostEnvironment* instance_;
  qv_test::ScopedTempDir temp_;
  qv_test::VirtualDisplay display_;
  platform::Process tray_host_;
  std::unique_ptr<CSouiLoader> loader_;
  std::string skip_reason_;
};

TrayHostEnvironment* TrayHostEnvironment::instance_ = nullptr;

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new TrayHostEnvironment);

class TrayHostTest : public qv_test::MainWindowTest {
 protected:
  void SetUp() override {
    if (!TrayHostEnvironment::Get()->skip_reason().empty())
      GTEST_SKIP() << TrayHostEnvironment::Get()->skip_reason();
    qv_test::MainWindowTest::SetUp();
  }

  // The whole virtual screen, kept when QV_SCREENSHOT_DIR is set, once what
  // was shown last has been painted.
  void KeepScreen(const char* name) {
    qv_test::RunLoopFor(ui_loop_.get(), 300ms);
    GrabScreen(name);
  }
  static void GrabScreen(const char* name) {
    const char* dir = getenv("QV_SCREENSHOT_DIR");
    if (!dir)
      return;
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(QString::fromLocal8Bit(dir) + u'/' + QString::fromLatin1(name));
  }

  uikit::QtTrayIcon* tray() const { return static_cast<uikit::QtTrayIcon*>(window_->tray()); }
};

TEST_F(TrayHostTest, TheIconIsAddedAndTheWindowHidesAndComesBack) {
  ASSERT_TRUE(window_->tray_icon_added());
  ASSERT_TRUE(tray());
  // Embedded: the tray host gave the icon its place.
  EXPECT_TRUE(RunUntil([&] { return !tray()->geometry().isEmpty(); }))
      << "the icon has no place in the tray";
  EXPECT_TRUE(RunUntil([&] { return window_->isVisible(); }));
  KeepScreen("main_window_100.png");

  window_->close();
  EXPECT_FALSE(window_->is_destroyed());
  EXPECT_TRUE(window_->isHidden());
  // The icon's double click (a host that reports it) brings it back.
  window_->OnTrayActivated(uikit::TrayIcon::Activation::kDoubleClick);
  EXPECT_TRUE(RunUntil([&] { return window_->isVisible(); }));

  // Minimised with a tray: hidden as well.
  window_->Minimize();
  EXPECT_TRUE(RunUntil([&] { return window_->isHidden(); }));
  window_->OnTrayCommand(CMainDlg::kTrayShowHide);
  EXPECT_TRUE(RunUntil([&] { return window_->isVisible(); }));
}

TEST_F(TrayHostTest, AHiddenWindowComesBackWhenTheTrayHostEnds) {
  ASSERT_TRUE(window_->tray_icon_added());
  window_->close();
  ASSERT_TRUE(window_->isHidden());
  TrayHostEnvironment::Get()->StopTrayHost();
  EXPECT_TRUE(RunUntil([&] { return window_->isVisible(); }))
      << "without a tray nobody could show it again";
  // Without the tray, closing ends the launcher.
  window_->close();
  EXPECT_TRUE(window_->is_destroyed());
  ASSERT_EQ("", TrayHostEnvironment::Get()->StartTrayHost());
  EXPECT_TRUE(RunUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
}

// Pictures for a look, not checks: the window at scale 200, the tray menu
// open, the speed-limit dialog and a message box over the window.
TEST_F(TrayHostTest, Screenshots) {
  if (!getenv("QV_SCREENSHOT_DIR"))
    GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
  ASSERT_TRUE(RunUntil([&] { return !tray()->geometry().isEmpty(); }));
  window_->SetStartButton("下载完整包", true, "skin_btn_start_install");
  window_->OnTrayCommand(CMainDlg::kTraySpeedLimit);
  // Where a right click on the icon (top right, in the tray) opens it.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  tray()->menu_widget()->popup(QPoint(screen.right() - 220, 36));
  KeepScreen("tray_menu.png");
  tray()->menu_widget()->hide();

  CSpeedLimitDlg dialog(5);
  ASSERT_TRUE(dialog.Create(window_.get()));
  dialog.InitDialog();
  dialog.CenterWindow();
  dialog.show();
  KeepScreen("speed_limit_dialog.png");
  dialog.hide();

  uikit::MessageBoxDialog box({window_.get(), QStringLiteral("提示"),
                               QStringLiteral("预计还有12分钟下载完成，确定要取消下载吗？"),
                               uikit::MessageBoxButtons::kOkCancel});
  QTimer::singleShot(500, [&] {
    GrabScreen("message_box.png");
    box.EndDialog(uikit::HostDialog::kCancel);
  });
  box.Run();

  window_->SetScale(200);
  window_->move(20, 40);
  KeepScreen("main_window_200.png");
}

}  // namespace
