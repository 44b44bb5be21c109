// The launcher's windows on a real X screen of 1920 x 1080 (Xvfb), as a
// player meets them: with no compositing manager (translucent margins
// would show black) unless QV_TEST_COMPOSITOR names one ("xcompmgr"), and,
// when QV_TEST_WINDOW_MANAGER names one ("openbox"), under a window manager
// (which moves windows itself). The pointer and the
// keys are played with xdotool, so the events take the whole way through
// the X server. QT_SCALE_FACTOR, set from outside, gives the player's own
// scale. Skipped, with the reason, where the screen or a tool is missing.
//
// With QV_SCREENSHOT_DIR set the tests keep pictures of the screen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "launcher/ui/main_dlg.h"
#include "launcher/ui/soui_init.h"
#include "launcher/ui/soui_loader.h"
#include "launcher/ui/speed_limit_dlg.h"
#include "launcher/ui/ui_test_input.h"
#include "platform/process.h"
#include "tests/support/main_window_test.h"
#include "tests/support/test_util.h"
#include "tests/support/virtual_display.h"
#include "uikit/application.h"
#include "uikit/compositing.h"
#include "uikit/edit.h"
#include "uikit/message_box_dialog.h"
#include "uikit/qt_message_pump.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const QColor kDesktop(200, 40, 160);

// A screen, maybe a window manager on it, and the launcher's resources, for
// the whole program: Qt takes its display when the application is made.
class DesktopEnvironment : public ::testing::Environment {
 public:
  static DesktopEnvironment* Get() { return instance_; }

  void SetUp() override {
    instance_ = this;
    qv_test::WriteTestFile(temp_.path() / "deploy.ini",
                           "[deployment]\n"
                           "telemetry_http = http://127.0.0.1:1/t\n"
                           "telemetry_https = https://127.0.0.1:1/t\n"
                           "public_ip_host = 127.0.0.1:1\n");
    setenv("QV_DEPLOYMENT_FILE", (temp_.path() / "deploy.ini").c_str(), 1);
    skip_reason_ = display_.Start(temp_.path(), "1920x1080");
    if (skip_reason_.empty())
      skip_reason_ = StartHelper("QV_TEST_WINDOW_MANAGER", &window_manager_);
    if (skip_reason_.empty())
      skip_reason_ = StartHelper("QV_TEST_COMPOSITOR", &compositor_);
    if (!skip_reason_.empty())
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    uikit::QtMessagePump::Install();
    loader_ = std::make_unique<CSouiLoader>(QString::fromLatin1(kLauncherHostClassName));
    LoadLauncherResources(loader_->app());
    // Up once it has announced itself.
    for (int i = 0; i < 500 && compositor_.IsValid() && !uikit::WindowSystemComposites(); ++i)
      std::this_thread::sleep_for(20ms);
    if (skip_reason_.empty() && compositor_.IsValid() && !uikit::WindowSystemComposites())
      skip_reason_ = "the compositing manager did not take the screen";
  }

  void TearDown() override {
    loader_.reset();
    for (platform::Process* helper : {&compositor_, &window_manager_}) {
      if (helper->IsValid())
        helper->Terminate(0, true);
    }
    display_.Stop();
  }

  const std::string& skip_reason() const { return skip_reason_; }
  bool window_manager() const { return window_manager_.IsValid(); }
  bool compositor() const { return compositor_.IsValid(); }

 private:
  // Starts the program the variable `name` names, if any.
  std::string StartHelper(const char* name, platform::Process* process) {
    const char* program_name = getenv(name);
    if (!program_name || !*program_name)
      return std::string();
    const std::optional<fs::path> program = qv_test::FindSystemProgram(program_name);
    if (!program)
      return std::string("no ") + program_name + " (its package is not installed)";
    platform::LaunchOptions options;
    options.stderr_file = temp_.path() / (std::string(program_name) + ".log");
    *process = platform::LaunchProcess({program->string()}, options);
    if (process != &window_manager_)
      return std::string();
    // A window manager is up once it has announced itself on the root
    // window.
    for (int i = 0; i < 500; ++i) {
      if (qv_test::RunTool(
              {"/bin/sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}))
        return std::string();
      std::this_thread::sleep_for(20ms);
    }
    return std::string(program_name) + " did not take the screen";
  }

  static DesktopEnvironment* instance_;
  qv_test::ScopedTempDir temp_;
  qv_test::VirtualDisplay display_;
  platform::Process window_manager_;
  platform::Process compositor_;
  std::unique_ptr<CSouiLoader> loader_;
  std::string skip_reason_;
};

DesktopEnvironment* DesktopEnvironment::instance_ = nullptr;

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new DesktopEnvironment);

// Counts the mouse events the program has seen, to wait for them.
class MouseEventCounter : public QObject {
 public:
  MouseEventCounter() { qApp->installEventFilter(this); }
  ~MouseEventCounter() override { qApp->removeEventFilter(this); }
  int releases = 0;
  int moves = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType())
      return false;
    if (event->type() == QEvent::MouseButtonRelease)
      ++releases;
    else if (event->type() == QEvent::MouseMove)
      ++moves;
    return false;
  }
};

QImage GrabScreen() {
  return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

// The screen in physical pixels, `p` in the program's (logical) ones.
QColor ScreenPixel(const QImage& screen, QPoint p) {
  const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
  return screen.pixelColor((QPointF(p) * ratio).toPoint());
}

class DesktopTest : public qv_test::MainWindowTest {
 protected:
  void SetUp() override {
    if (!DesktopEnvironment::Get()->skip_reason().empty())
      GTEST_SKIP() << DesktopEnvironment::Get()->skip_reason();
    qv_test::MainWindowTest::SetUp();
    ASSERT_TRUE(
        RunUntil([&] { return window_->windowHandle() && window_->windowHandle()->isExposed(); }));
  }

  // A plain desktop of one colour behind the windows.
  void ShowDesktop() {
    desktop_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // A window manager keeps a desktop below every other window.
    desktop_->setAttribute(Qt::WA_X11NetWmWindowTypeDesktop);
    desktop_->setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, kDesktop);
    desktop_->setPalette(palette);
    desktop_->setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop_->show();
    ASSERT_TRUE(RunUntil([&] { return desktop_->windowHandle()->isExposed(); }));
    desktop_->lower();
    window_->raise();
  }

  // Waits until `widget` is drawn on the screen: its middle shows what the
  // widget draws there.
  bool WaitUntilDrawn(QWidget* widget) {
    return RunUntil([&] {
      const QPoint middle(widget->width() / 2, widget->height() / 2);
      const QImage own = widget->grab(QRect(middle, QSize(1, 1))).toImage();
      return ScreenPixel(GrabScreen(), widget->mapToGlobal(middle)) == own.pixelColor(0, 0);
    });
  }

  void KeepScreen(const std::string& name) {
    const char* dir = getenv("QV_SCREENSHOT_DIR");
    if (!dir)
      return;
    const DesktopEnvironment* env = DesktopEnvironment::Get();
    const std::string prefix = std::string(env->window_manager() ? "wm_" : "nowm_") +
                               (env->compositor() ? "composited_" : "");
    GrabScreen().save(QString::fromStdString(std::string(dir) + "/" + prefix + name));
  }

  static void Xdotool(const std::vector<std::string>& args) {
    const std::optional<fs::path> xdotool = qv_test::FindSystemProgram("xdotool");
    ASSERT_TRUE(xdotool) << "the package xdotool is not installed";
    std::vector<std::string> argv = {xdotool->string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(qv_test::RunTool(argv));
  }

  std::unique_ptr<QWidget> desktop_;
};

// At any scale of the player's (QT_SCALE_FACTOR) the whole window, with its
// close, minimise and start buttons, lies inside the screen's work area.
TEST_F(DesktopTest, TheWholeWindowLiesInsideTheScreen) {
  const QRect area = window_->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window_->frameGeometry()))
      << "window " << window_->frameGeometry().x() << "," << window_->frameGeometry().y() << " "
      << window_->width() << "x" << window_->height() << " at scale " << window_->scale()
      << ", work area " << area.width() << "x" << area.height();
  for (const char* name : {"btn_close", "btn_min", "btn_start"}) {
    QWidget* control = window_->FindChildByName(QString::fromLatin1(name));
    ASSERT_TRUE(control) << name;
    EXPECT_TRUE(area.contains(QRect(control->mapToGlobal(QPoint(0, 0)), control->size()))) << name;
  }
  const char* factor = getenv("QT_SCALE_FACTOR");
  KeepScreen(std::string("main_window_scale_factor_") + (factor ? factor : "1") + ".png");
}

// The margins around the windows' rounded frames show the desktop, not
// black: without a compositing manager the windows are cut to their shape,
// with one their transparent pixels are blended.
TEST_F(DesktopTest, NoBlackCorners) {
  const bool composited = DesktopEnvironment::Get()->compositor();
  ShowDesktop();
  window_->move(100, 80);
  ASSERT_TRUE(WaitUntilDrawn(window_.get()))
      << "at " << window_->x() << "," << window_->y() << ", the screen's middle "
      << ScreenPixel(GrabScreen(), window_->frameGeometry().center()).name().toStdString();
  EXPECT_EQ(!composited, window_->shaped()) << "cut to its frame's shape";
  EXPECT_EQ(composited, window_->mask().isEmpty());
  if (!composited) {
    EXPECT_FALSE(window_->mask().contains(QPoint(1, 1)));
  }
  const QImage screen = GrabScreen();
  const QRect frame = window_->frameGeometry();
  for (QPoint corner : {frame.topLeft() + QPoint(1, 1), frame.topRight() + QPoint(-1, 1),
                        frame.bottomLeft() + QPoint(1, -1), frame.bottomRight() - QPoint(1, 1)})
    EXPECT_EQ(kDesktop, ScreenPixel(screen, corner)) << corner.x() << "," << corner.y();
  EXPECT_NE(kDesktop, ScreenPixel(screen, frame.topLeft() + QPoint(40, 40)));
  KeepScreen("main_window_on_desktop.png");

  // A message box over the window: its corners too.
  uikit::MessageBoxDialog box({window_.get(), QStringLiteral("提示"),
                               QStringLiteral("预计还有12分钟下载完成，确定要取消下载吗？"),
                               uikit::MessageBoxButtons::kOkCancel});
  QTimer::singleShot(0, [&] {
    // Beside the main window, over the desktop.
    box.move(window_->frameGeometry().right() + 40, 120);
    EXPECT_TRUE(WaitUntilDrawn(&box));
    EXPECT_EQ(!composited, box.shaped());
    const QImage shot = GrabScreen();
    const QRect box_frame = box.frameGeometry();
    EXPECT_EQ(kDesktop, ScreenPixel(shot, box_frame.topLeft() + QPoint(1, 1)));
    EXPECT_EQ(kDesktop, ScreenPixel(shot, box_frame.bottomRight() - QPoint(1, 1)));
    KeepScreen("message_box.png");
    box.EndDialog(uikit::HostDialog::kCancel);
  });
  box.Run();
}

// A quick click on the window's background, or a press with a shake below
// the drag distance, never moves the window; a drag past it does, and the
// release ends the move.
TEST_F(DesktopTest, OnlyADragPastTheDistanceMovesTheWindow) {
  const int d = QApplication::startDragDistance();
  // A window manager may keep a border of its own around the window.
  window_->move(200, 150);
  ASSERT_TRUE(RunUntil([&] { return (window_->pos() - QPoint(200, 150)).manhattanLength() <= 4; }))
      << "at " << window_->x() << "," << window_->y();
  auto at = [&](QPoint p) {
    const qreal ratio = window_->devicePixelRatioF();
    const QPoint physical = (QPointF(p) * ratio).toPoint();
    return std::vector<std::string>{std::to_string(physical.x()), std::to_string(physical.y())};
  };
  auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<QPoint> moves;  // from the spot, with the button held
    QPoint moved_by;
  } cases[] = {
      {"a click", {}, QPoint(0, 0)},
      {"a shake", {QPoint(d / 2, 0), QPoint(0, d / 2)}, QPoint(0, 0)},
      {"a drag", {QPoint(d, d), QPoint(60, 40)}, QPoint(60, 40)},
  };
  MouseEventCounter counter;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QPoint start = window_->pos();
    // A spot of the background picture, clear of every control.
    const QPoint from = window_->mapToGlobal(QPoint(500, 350));
    std::vector<std::string> gesture = join({"mousemove"}, at(from));
    gesture.push_back("mousedown");
    gesture.push_back("1");
    for (QPoint step : c.moves)
      gesture = join(join(gesture, {"mousemove"}), at(from + step));
    gesture.push_back("mouseup");
    gesture.push_back("1");
    const int releases = counter.releases;
    Xdotool(gesture);
    if (c.moved_by.isNull()) {
      ASSERT_TRUE(RunUntil([&] { return counter.releases > releases; }))
          << "the click never arrived";
    } else {
      EXPECT_TRUE(RunUntil([&] { return window_->pos() == start + c.moved_by; }))
          << "at " << window_->x() << "," << window_->y();
    }
    // The pointer goes on without the button: the window stays.
    const int moves = counter.moves;
    Xdotool(join({"mousemove"}, at(window_->mapToGlobal(QPoint(700, 450)))));
    ASSERT_TRUE(RunUntil([&] { return counter.moves > moves; }));
    EXPECT_EQ(start + c.moved_by, window_->pos());
  }
}

// Enter answers a box with its default, Esc with its way out, typed on the
// real keyboard.
TEST_F(DesktopTest, MessageBoxKeys) {
  struct Case {
    const char* key;
    uikit::MessageBoxResult answer;
  } cases[] = {{"Return", uikit::MessageBoxResult::kOk},
               {"Escape", uikit::MessageBoxResult::kCancel}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    uikit::MessageBoxDialog box({window_.get(), QStringLiteral("提示"),
                                 QStringLiteral("确定要取消下载吗？"),
                                 uikit::MessageBoxButtons::kOkCancel});
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(RunUntil([&] { return box.isActiveWindow(); })) << "the box has no keyboard";
      Xdotool({"key", c.key});
      if (!RunUntil([&] { return box.is_ended(); }))
        box.EndDialog(uikit::HostDialog::kCancel);
    });
    EXPECT_EQ(c.answer, box.Run());
  }
}

// At scale 200 the speed-limit dialog's error box stands in the middle of
// the dialog.
TEST_F(DesktopTest, TheErrorBoxIsCentredOnItsDialogAtScale200) {
  window_->SetScale(200);
  const QRect screen = window_->screen()->availableGeometry();
  window_->move(screen.center() - QPoint(window_->width() / 2, window_->height() / 2));
  QRect dialog_frame;
  QRect box_frame;
  QTimer::singleShot(0, [&] {
    CSpeedLimitDlg* dialog = nullptr;
    ASSERT_TRUE(RunUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = dynamic_cast<CSpeedLimitDlg*>(w); d && d->isVisible())
          dialog = d;
      }
      return dialog != nullptr;
    }));
    QTimer::singleShot(0, [&] {
      uikit::MessageBoxDialog* box = nullptr;
      EXPECT_TRUE(RunUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (auto* b = dynamic_cast<uikit::MessageBoxDialog*>(w); b && b->isVisible())
            box = b;
        }
        return box != nullptr;
      }));
      if (!box)
        return;
      box_frame = box->frameGeometry();
      KeepScreen("speed_limit_error_200.png");
      box->EndDialog(uikit::HostDialog::kOk);
    });
    dialog->edit()->SetEditText(QStringLiteral("0"));
    dialog_frame = dialog->frameGeometry();
    launcher_ui_test::Click(dialog->FindChildByName(QStringLiteral("btn_ok")));
    dialog->EndDialog(uikit::HostDialog::kCancel);
  });
  CSpeedLimitDlg::Run(window_.get(), 5);
  ASSERT_FALSE(box_frame.isNull()) << "no error box";
  EXPECT_EQ(200, window_->scale());
  EXPECT_LE((box_frame.center() - dialog_frame.center()).manhattanLength(), 2)
      << "box at " << box_frame.x() << "," << box_frame.y() << ", dialog at " << dialog_frame.x()
      << "," << dialog_frame.y();
}

// What a new player sees: the window, then a failed download answered
// "取消" (the start button free for a retry).
TEST_F(DesktopTest, Screenshots) {
  if (!getenv("QV_SCREENSHOT_DIR"))
    GTEST_SKIP() << "QV_SCREENSHOT_DIR not set";
  ShowDesktop();
  ASSERT_TRUE(WaitUntilDrawn(window_.get()));
  KeepScreen("main_window.png");

  uikit::SetMessageBoxHookForTesting(
      [](const uikit::MessageBoxRequest&) { return uikit::MessageBoxResult::kCancel; });
  window_->SetStartButton("下载中", false, "skin_btn_start_download");
  window_->ShowFullPackagePanel(true);
  FullPackageProgress progress;
  progress.bytes_done = int64_t{1} << 30;
  progress.bytes_total = int64_t{3} << 30;
  progress.speed = 8;
  progress.seconds_left = 180;
  progress.version = "1.0.0";
  window_->ShowFullPackageProgress(progress);
  window_->SetProgressText("正在下载文件 33%");
  qv_test::RunLoopFor(ui_loop_.get(), 300ms);
  KeepScreen("downloading.png");
  window_->SetProgressText(
      "下载失败 data/x.pak: cannot connect to the server: Failed to connect to cdn.example port "
      "443 after 3 ms: Couldn't connect to server");
  window_->SetStartButton("下载失败", true, "skin_btn_start_install");
  window_->OfferDownloadRetry();
  uikit::SetMessageBoxHookForTesting(nullptr);
  qv_test::RunLoopFor(ui_loop_.get(), 300ms);
  KeepScreen("failed.png");
}

}  // namespace
