// Host windows built from the fixture layout (uikit/test_data/test_wnd.xml):
// controls and their places, attributes by name, events, named lookup, the
// frame timeline, dragging, closing, dialogs and message boxes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include "base/logging.h"
#include "uikit/application.h"
#include "uikit/button.h"
#include "uikit/caption.h"
#include "uikit/host_dialog.h"
#include "uikit/host_window.h"
#include "uikit/image_button.h"
#include "uikit/image_wnd.h"
#include "uikit/message_box.h"
#include "uikit/progress_bar.h"
#include "uikit/skin.h"
#include "uikit/static_text.h"
#include "uikit/timeline_handler.h"
#include "uikit/uikit_test_environment.h"

namespace uikit {
namespace {

using uikit_test::RunQtFor;

// A control registered by factory, as programs add their own.
class TestCustom : public Window {
 public:
  // The same word is passed to RegisterControlFactory() in SetUp(), and the layout test compares
  // GetClassName() with it.
  static constexpr char kClassName[] = "testcustom";
  explicit TestCustom(QWidget* parent) : Window(parent) {}
  std::vector<std::string_view> ClassChain() const override {
    auto chain = Window::ClassChain();
    // Appended to the base's chain, so the most derived class comes last and the base classes stay
    // listed.
    chain.push_back(kClassName);
    return chain;
  }
  bool SetAttribute(const QString& name, const QString& value, bool loading) override {
    // Keeps the text as it arrives, so a test can see what the layout loader passed on. Other
    // names go to the base class, whose result tells whether they are known.
    if (name == u"url") {
      url = value;
      return true;
    }
    return Window::SetAttribute(name, value, loading);
  }
  QString url;
};

// Writes its hooks into `log` as short texts, so a test can compare both which hooks ran and in
// what order.
class TestWindow : public HostWindow {
 public:
  TestWindow() : HostWindow("LAYOUT:XML_TEST") {}
  std::vector<std::string> log;

 protected:
  void OnInitDialog() override { log.push_back("init"); }
  bool OnCommand(Window* sender) override {
    log.push_back("command " + sender->name().toStdString());
    return true;
  }
  void OnCloseRequested() override {
    // Logged before the base call, which destroys the window and logs "destroy" in turn; this is
    // why the expected order is close, destroy.
    log.push_back("close");
    HostWindow::OnCloseRequested();
  }
  void OnDestroy() override { log.push_back("destroy"); }
  void OnMinimizeChanged(bool minimized) override {
    log.push_back(minimized ? "minimized" : "restored");
  }
  void OnAppMessage(int code) override { log.push_back("app " + std::to_string(code)); }
};

// The log sink is a plain function without state of its own, so this pointer tells it where to
// write. CollectLog() does not test it for null: it has to be set before the sink is installed, as
// CaptureLog() does.
std::vector<std::string>* g_log_lines = nullptr;
void CollectLog(const std::string& line) {
  g_log_lines->push_back(line);
}

// Gives each test a fresh TestWindow that is built but not shown. Tests that need painting or the
// window system's states show it themselves.
class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Create(), which builds the layout's custom control through this factory.
    Application::Get()->RegisterControlFactory("testcustom",
                                               [](QWidget* p) { return new TestCustom(p); });
    window_ = std::make_unique<TestWindow>();
    ASSERT_TRUE(window_->Create());
  }
  // The sink writes into log_lines_, a member of this fixture, so it is removed before the fixture
  // goes away.
  void TearDown() override { logging::SetLogSinkForTesting(nullptr); }

  void CaptureLog() {
    g_log_lines = &log_lines_;
    logging::SetLogSinkForTesting(CollectLog);
  }
  Window* Find(const char* name) { return window_->FindChildByName(name); }
  // Press and release take separate points, both relative to the widget, so that a test can let go
  // outside the control.
  void Click(QWidget* widget, QPoint at = QPoint(2, 2), QPoint release_at = QPoint(2, 2)) {
    uikit_test::SendMousePress(widget, at);
    uikit_test::SendMouseRelease(widget, release_at);
  }
  QImage Grab() { return window_->grab().toImage(); }

  std::unique_ptr<TestWindow> window_;
  std::vector<std::string> log_lines_;
};

TEST_F(HostWindowTest, LayoutBuildsEveryNamedControlInPlace) {
  EXPECT_EQ(QString("testWindow"), window_->name());
  EXPECT_EQ(QString("测试窗口"), window_->windowTitle());
  EXPECT_EQ(QSize(400, 300), window_->size());
  EXPECT_EQ(QMargins(4, 4, 4, 4), window_->margin());
  EXPECT_TRUE(window_->translucent());
  EXPECT_TRUE(window_->testAttribute(Qt::WA_TranslucentBackground));
  EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_FALSE(window_->windowIcon().isNull());
  EXPECT_FALSE(window_->isVisible()) << "Create() does not show";
  EXPECT_EQ(QString("UIKIT_TEST_HOST"), window_->objectName());

  // The window is at scale 100, so these are the layout's design pixels unchanged. The row shows
  // how hidden controls count: row_a takes 0 to 10, a gap of 5 follows and row_c starts at 15,
  // which makes 25; the hidden row_b adds neither width nor gap.
  struct Expected {
    const char* name;
    std::string_view class_name;
    QRect rect;  // relative to its parent
  } expected[] = {
      {"cap", Caption::kClassName, QRect(0, 0, 400, 300)},
      {"pic", ImageWnd::kClassName, QRect(10, 10, 20, 20)},
      {"btn_three", ImageButton::kClassName, QRect(360, 10, 10, 10)},  // one state of its skin
      {"btn_plain", Button::kClassName, QRect(10, 40, 100, 30)},
      {"btn_link", Button::kClassName, QRect(10, 80, 100, 20)},
      {"label", StaticText::kClassName, QRect(150, 120, 100, 20)},
      {"row", Window::kClassName, QRect(10, 150, 25, 10)},  // wraps two visible buttons
      {"row_a", ImageButton::kClassName, QRect(0, 0, 10, 10)},
      {"row_c", ImageButton::kClassName, QRect(15, 0, 10, 10)},
      {"bar", ProgressBar::kClassName, QRect(10, 280, 380, 6)},
      {"custom_ctl", TestCustom::kClassName, QRect(200, 200, 30, 30)},
  };
  for (const Expected& e : expected) {
    Window* w = Find(e.name);
    // Stops the test at a missing control, since the next lines would use a null pointer.
    ASSERT_TRUE(w) << e.name;
    EXPECT_EQ(e.class_name, w->GetClassName()) << e.name;
    EXPECT_EQ(e.rect, w->geometry()) << e.name;
  }
  // A hidden control is still built and found by name, unlike the unknown tags below, which leave
  // nothing behind.
  EXPECT_TRUE(Find("row_b") && Find("row_b")->isHidden());
  EXPECT_EQ(nullptr, Find("ghost")) << "unknown tags are left out";
  EXPECT_EQ(nullptr, Find("ghost_child"));
  EXPECT_EQ(QString("确定"), Find("btn_plain")->text());
  EXPECT_EQ(QString("标签"), Find("label")->text());
  // The loop above has compared the class names of custom_ctl and bar, which is what the static
  // casts here rely on.
  EXPECT_EQ(QString("https://example.test/page?a=1"),
            static_cast<TestCustom*>(Find("custom_ctl"))->url);
  EXPECT_EQ(50, static_cast<ProgressBar*>(Find("bar"))->value());
}

TEST_F(HostWindowTest, ButtonsWithoutClassGetTheDefaultStyle) {
  EXPECT_EQ(QColor(0x38, 0x5e, 0x8b), Find("btn_plain")->text_color());
  EXPECT_EQ(Qt::PointingHandCursor, Find("btn_plain")->cursor().shape());
  EXPECT_EQ(QColor(Qt::black), Find("btn_link")->text_color())
      << "its own class replaces the default";
  // The label is the counter-check: another kind of control keeps white text and the arrow cursor,
  // so the default style is tied to buttons.
  EXPECT_EQ(QColor(Qt::white), Find("label")->text_color());
  EXPECT_EQ(Qt::ArrowCursor, Find("label")->cursor().shape());
}

TEST_F(HostWindowTest, AttributesByName) {
  Window* row_a = Find("row_a");
  Window* row_c = Find("row_c");
  // Hidden controls give their room in a row to the next ones.
  EXPECT_TRUE(row_a->SetAttribute("show", "0"));
  // With row_a hidden as well as row_b, row_c is the one control left: it moves to 0 and the row
  // shrinks from 25 to 10.
  EXPECT_EQ(0, row_c->x());
  EXPECT_EQ(QSize(10, 10), Find("row")->size());
  // row_a stays hidden, so row_b becomes the first in the row. Its width of 10 and the gap of 5
  // push row_c back to 15.
  EXPECT_TRUE(Find("row_b")->SetAttribute("show", "1"));
  EXPECT_EQ(QRect(0, 0, 10, 10), Find("row_b")->geometry());
  EXPECT_EQ(15, row_c->x());

  Window* button = Find("btn_three");
  EXPECT_TRUE(button->SetAttribute("skin", "skin_btn4"));
  ASSERT_TRUE(button->skin());
  EXPECT_EQ(4, button->skin()->states());
  // The attribute is known, so the call returns true although no such skin exists; the button
  // loses its former skin instead of keeping it.
  EXPECT_TRUE(button->SetAttribute("skin", "skin_nowhere"));
  EXPECT_EQ(nullptr, button->skin());

  EXPECT_TRUE(Find("label")->SetAttribute("text", "@string/title"));
  // The text is resolved through the string table at run time too, and gives the same words as the
  // window's title.
  EXPECT_EQ(QString("测试窗口"), Find("label")->text());
  EXPECT_TRUE(Find("bar")->SetAttribute("value", "250"));
  EXPECT_EQ(100, static_cast<ProgressBar*>(Find("bar"))->value()) << "clamped to the range";
  EXPECT_TRUE(Find("btn_plain")->SetAttribute("enable", "0"));
  EXPECT_FALSE(Find("btn_plain")->isEnabled());
  EXPECT_FALSE(Find("label")->SetAttribute("no_such_attribute", "1"));
  EXPECT_TRUE(Find("pic")->SetAttribute("pos", "1,2"));
  // The new position shows at once, without a resize or a show in between.
  EXPECT_EQ(QPoint(1, 2), Find("pic")->pos());
}

// skin_btn4 has a different colour for each state: red normal, green hovered, blue pressed, gray
// disabled. The steps build on each other, so their order matters.
TEST_F(HostWindowTest, ButtonsDrawThePartOfTheirState) {
  Window* button = Find("btn_three");
  button->SetAttribute("skin", "skin_btn4");
  window_->show();
  const QPoint centre = button->geometry().center();
  EXPECT_EQ(QColor(Qt::red).rgb(), Grab().pixel(centre));
  uikit_test::SendEnter(button);
  EXPECT_EQ(QColor(Qt::green).rgb(), Grab().pixel(centre));
  uikit_test::SendMousePress(button, QPoint(2, 2));
  EXPECT_EQ(QColor(Qt::blue).rgb(), Grab().pixel(centre));
  uikit_test::SendMouseRelease(button, QPoint(2, 2));
  button->SetAttribute("enable", "0");
  // The button was entered and not left, so gray also shows that disabled wins over hovered.
  EXPECT_EQ(QColor(Qt::gray).rgb(), Grab().pixel(centre));
}

TEST_F(HostWindowTest, ClicksFireMouseUpThenCommandToSubscribersThenTheWindow) {
  std::vector<std::string> order;
  ASSERT_TRUE(window_->Subscribe("btn_plain", EventKind::kMouseUp,
                                 [&](Window* w) { order.push_back("up"); }));
  ASSERT_TRUE(window_->Subscribe("btn_plain", EventKind::kCommand, [&](Window* w) {
    order.push_back("command " + w->name().toStdString());
  }));
  EXPECT_FALSE(window_->Subscribe("btn_nowhere", EventKind::kCommand, [](Window*) {}));

  Window* button = Find("btn_plain");
  Click(button);
  EXPECT_EQ((std::vector<std::string>{"up", "command btn_plain"}), order);
  // The mouse-up is missing here because HostWindow::OnEvent() passes on commands alone; the
  // subscribers see both events.
  EXPECT_EQ((std::vector<std::string>{"command btn_plain"}), window_->log);

  // Released outside: a change of mind, no events.
  order.clear();
  // The button is 100 wide, so x = 500 is well outside it.
  Click(button, QPoint(2, 2), QPoint(500, 2));
  // Disabled: nothing either.
  button->SetAttribute("enable", "0");
  Click(button);
  EXPECT_TRUE(order.empty());
}

TEST_F(HostWindowTest, HoverAndLeaveReachSubscribers) {
  std::vector<std::string> seen;
  window_->Subscribe("btn_three", EventKind::kHover, [&](Window*) { seen.push_back("hover"); });
  window_->Subscribe("btn_three", EventKind::kLeave, [&](Window*) { seen.push_back("leave"); });
  // The events go straight to the control, so the test needs neither a real pointer nor a visible
  // window.
  uikit_test::SendEnter(Find("btn_three"));
  uikit_test::SendLeave(Find("btn_three"));
  EXPECT_EQ((std::vector<std::string>{"hover", "leave"}), seen);
}

TEST_F(HostWindowTest, ADestroyedWindowTakesNoMoreEventsAndDeletesItself) {
  // The window will delete itself, so the fixture must give up its ownership or it would be
  // deleted twice.
  TestWindow* window = window_.release();
  window->SetAutoDelete(true);
  QPointer<TestWindow> alive(window);
  // Destroys the window while its own button is still handling the release, the case for which
  // DestroyWindow() defers the deletion.
  window->Subscribe("btn_plain", EventKind::kMouseUp,
                    [window](Window*) { window->DestroyWindow(); });
  Click(window->FindChildByName("btn_plain"));
  // The log can still be read because the object lives on until the deferred delete is carried
  // out.
  EXPECT_EQ((std::vector<std::string>{"destroy"}), window->log)
      << "the command after it is not handled";
  // No event loop runs here, so the pending deletion has to be delivered by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alive);
}

TEST_F(HostWindowTest, FailedTypedLookupIsLogged) {
  CaptureLog();
  // A successful lookup logs nothing, which is why three lookups leave two lines.
  EXPECT_TRUE(window_->FindChildByName2<Button>("btn_three")) << "an image button is a button";
  EXPECT_EQ(nullptr, window_->FindChildByName2<Button>("label"));
  EXPECT_EQ(nullptr, window_->FindChildByName2<ImageWnd>("btn_missing", 2));
  ASSERT_EQ(2u, log_lines_.size());
  EXPECT_NE(std::string::npos,
            log_lines_[0].find(
                "FindChildByName2 Failed, no window of class [button] with name of [label] "
                "was found within [-1] levels"))
      << log_lines_[0];
  EXPECT_NE(std::string::npos,
            log_lines_[1].find(
                "no window of class [img] with name of [btn_missing] was found within [2] levels"));
  EXPECT_EQ(nullptr, window_->FindChildByName("row_a", 2)) << "two levels: cap and its children";
  // The extra level makes the difference: the row's own children are the third level below the
  // root.
  EXPECT_TRUE(window_->FindChildByName("row_a", 3));
}

class CountingHandler : public TimelineHandler {
 public:
  void OnNextFrame() override { ++ticks; }
  int ticks = 0;
};

TEST_F(HostWindowTest, TimelineTicksEvery10MsWhileAHandlerIsRegistered) {
  CountingHandler handler;
  window_->show();
  // Showing the window is not enough to start the timer; it takes a handler.
  RunQtFor(50);
  EXPECT_FALSE(window_->IsTimelineRunning());
  window_->RegisterTimelineHandler(&handler);
  window_->RegisterTimelineHandler(&handler);  // once, however often added
  QElapsedTimer elapsed;
  elapsed.start();
  RunQtFor(300);
  // The upper bound uses the time measured, as the run may last longer than asked: 300 ms allow at
  // most 31 ticks. The lower bound of 10, about a third of the nominal 30, leaves room for a slow
  // machine. A handler entered twice would tick about twice as often and break the upper bound.
  const qint64 ms = elapsed.elapsed();
  // Every 10 ms on average; a busy machine may make it slower.
  EXPECT_LE(handler.ticks, ms / 10 + 1);
  EXPECT_GE(handler.ticks, 10);

  // One call undoes both registrations. The wait after it gives a forgotten timer the chance to
  // show itself.
  window_->UnregisterTimelineHandler(&handler);
  const int before = handler.ticks;
  RunQtFor(50);
  EXPECT_EQ(before, handler.ticks);
  EXPECT_FALSE(window_->IsTimelineRunning());
}

TEST_F(HostWindowTest, TimelineRestsWhileMinimised) {
  CountingHandler handler;
  window_->show();
  window_->RegisterTimelineHandler(&handler);
  window_->Minimize();
  EXPECT_TRUE(window_->IsMinimized());
  // Checked without running the event loop first: the state change has already passed through
  // changeEvent() when Minimize() returns.
  EXPECT_FALSE(window_->IsTimelineRunning());
  RunQtFor(60);
  EXPECT_EQ(0, handler.ticks);
  window_->showNormal();
  EXPECT_TRUE(window_->IsTimelineRunning());
  RunQtFor(60);
  EXPECT_GT(handler.ticks, 0);
  EXPECT_EQ((std::vector<std::string>{"minimized", "restored"}), window_->log);
  // Hidden but not minimised (the quiet start): it keeps ticking.
  window_->hide();
  // The timeline depends on the minimised state, not on visibility.
  EXPECT_TRUE(window_->IsTimelineRunning());
  // A window whose ticks do unseen work keeps them while minimised.
  window_->show();
  window_->set_ticks_while_minimized(true);
  window_->Minimize();
  ASSERT_TRUE(window_->IsMinimized());
  EXPECT_TRUE(window_->IsTimelineRunning());
  // The handler is a local and dies before the fixture's window, which would be left with a
  // dangling pointer.
  window_->UnregisterTimelineHandler(&handler);
}

// A press on the caption (or a picture in it) moves the window only once
// the pointer has gone the drag distance with the button held; the release
// ends the move, and so does a move that comes without the button (the
// release went elsewhere).
TEST_F(HostWindowTest, CaptionDragsOnlyPastTheDragDistanceAndUntilTheRelease) {
  // Read from Qt so that the steps below follow the configured distance.
  const int d = QApplication::startDragDistance();
  struct Step {
    // A screen offset from the press point, which stays fixed while the window moves underneath.
    QPoint at;  // from the press
    bool held;
  };
  // With d = 10 the shake goes to (9, 0) and (0, -9), one pixel short of the distance each time,
  // and moves nothing. The drag ends 35 right and 20 down, and so does the window. In the last
  // case the window follows to 30, the move without the button ends the drag, and the later move
  // to 90 has no effect although the button is reported as held.
  struct Case {
    const char* what;
    std::vector<Step> moves;
    QPoint release_at;
    QPoint moved_by;
  } cases[] = {
      {"a click", {}, QPoint(0, 0), QPoint(0, 0)},
      {"a shake below the distance",
       {{QPoint(d - 1, 0), true}, {QPoint(0, 1 - d), true}},
       QPoint(0, 0),
       QPoint(0, 0)},
      {"a drag",
       {{QPoint(3 * d, 2 * d), true}, {QPoint(3 * d + 5, 2 * d), true}},
       QPoint(3 * d + 5, 2 * d),
       QPoint(3 * d + 5, 2 * d)},
      {"a drag whose release was lost",
       {{QPoint(3 * d, 0), true}, {QPoint(6 * d, 0), false}, {QPoint(9 * d, 0), true}},
       QPoint(9 * d, 0),
       QPoint(3 * d, 0)},
  };
  window_->show();
  auto* caption = static_cast<Caption*>(Find("cap"));
  Window* picture = Find("pic");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same start for each case, so moved_by can be checked as a plain offset from (100, 100).
    window_->move(100, 100);
    const QPoint press = picture->mapToGlobal(QPoint(5, 5));
    // Pressed on the picture, yet the caption below it is what gets ready to move.
    uikit_test::SendMousePress(picture, QPoint(5, 5));
    ASSERT_TRUE(caption->pressed_for_move());
    EXPECT_FALSE(caption->dragging()) << "a press alone moves nothing";
    for (const Step& step : c.moves) {
      // The local position is worked out anew for each step, since the caption has moved along
      // with the window since the last one.
      QMouseEvent move(QEvent::MouseMove, QPointF(caption->mapFromGlobal(press + step.at)),
                       QPointF(press + step.at), Qt::NoButton,
                       step.held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(caption, &move);
    }
    uikit_test::SendMouseRelease(caption, caption->mapFromGlobal(press + c.release_at));
    EXPECT_FALSE(caption->dragging());
    EXPECT_FALSE(caption->pressed_for_move());
    EXPECT_EQ(QPoint(100, 100) + c.moved_by, window_->pos());
    // The mouse goes on without the button: the window stays.
    QMouseEvent later(QEvent::MouseMove, QPointF(1, 1), QPointF(caption->mapToGlobal(QPoint(1, 1))),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(caption, &later);
    EXPECT_EQ(QPoint(100, 100) + c.moved_by, window_->pos());
    // Carries out pending deleteLater() calls, so that leftovers of one case do not take part in
    // the next.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // A button keeps its press: no drag.
  uikit_test::SendMousePress(Find("btn_plain"), QPoint(2, 2));
  EXPECT_FALSE(caption->pressed_for_move());
  uikit_test::SendMouseRelease(Find("btn_plain"), QPoint(2, 2));
}

// Placed anywhere, the window comes back inside the screen's work area.
TEST_F(HostWindowTest, KeepOnScreenClampsIntoTheWorkArea) {
  const QRect area = window_->screen()->availableGeometry();
  // With one screen, the first two points put the centre of the 400x300 window off the screen, so
  // KeepOnScreen() has to fall back to the window's own screen; the third leaves it on the screen
  // and pushes only the left edge out.
  for (QPoint at : {area.bottomRight(), area.topLeft() - QPoint(300, 300),
                    QPoint(area.left() - 50, area.center().y())}) {
    window_->move(at);
    window_->KeepOnScreen();
    EXPECT_TRUE(area.contains(window_->geometry())) << at.x() << "," << at.y();
  }
  EXPECT_EQ(100, window_->scale()) << "a window that fits keeps its scale";
}

// A control hidden under the pointer (the window went to the tray on a
// click) comes back in its normal look.
TEST_F(HostWindowTest, HidingForgetsTheHover) {
  Window* button = Find("btn_three");
  button->SetAttribute("skin", "skin_btn4");
  window_->show();
  const QPoint centre = button->geometry().center();
  uikit_test::SendEnter(button);
  // Makes sure the hover look was there; without it the final check would pass for a button that
  // had not reacted at all.
  ASSERT_EQ(QColor(Qt::green).rgb(), Grab().pixel(centre));
  window_->hide();
  window_->show();
  // No leave event was sent, so hiding alone must have reset the state.
  EXPECT_EQ(QColor(Qt::red).rgb(), Grab().pixel(centre));
}

TEST_F(HostWindowTest, ScaleTwoHundredDoublesEverythingAndPicksItsSkins) {
  window_->SetScale(200);
  EXPECT_EQ(200, window_->scale());
  EXPECT_EQ(QSize(800, 600), window_->size());
  // The window is still hidden, so these places come from SetScale() itself and not from a resize
  // event. The picture's 10,10,20,20 doubles in all four numbers.
  EXPECT_EQ(QRect(20, 20, 40, 40), Find("pic")->geometry());
  EXPECT_EQ(QSize(20, 20), Find("btn_three")->size());
  // The row wraps its content: two buttons of 20 and a gap of 10 make 50.
  EXPECT_EQ(QRect(20, 300, 50, 20), Find("row")->geometry());
  ASSERT_TRUE(window_->root()->skin());
  EXPECT_EQ(QString("PNG:TEST_BG2"), window_->root()->skin()->source());
  window_->show();
  EXPECT_EQ(QColor(Qt::blue).rgb(), Grab().pixel(300, 200)) << "the scale-200 background is drawn";
  // Going back shows that sizes are computed from the design values and not from the last scaled
  // ones, and that the skin is chosen again.
  window_->SetScale(100);
  EXPECT_EQ(QSize(400, 300), window_->size());
  EXPECT_EQ(QString("PNG:TEST_BG"), window_->root()->skin()->source());
  EXPECT_EQ(QColor(Qt::red).rgb(), Grab().pixel(300, 200));
}

TEST_F(HostWindowTest, InitialScaleWithoutAutoScaleStaysAt100) {
  window_->move(100, 100);
  const QPoint centre = window_->geometry().center();
  window_->ApplyInitialScale(false);
  EXPECT_EQ(100, window_->scale());
  EXPECT_FALSE(window_->follows_scale_changes());
  // The size does not change at 100, so recentring must leave the window where it was.
  EXPECT_EQ(centre, window_->geometry().center());
}

TEST_F(HostWindowTest, CloseRunsTeardownOnceAndTheWindowDecides) {
  window_->show();
  window_->InitDialog();
  window_->InitDialog();
  window_->close();
  EXPECT_TRUE(window_->is_destroyed());
  EXPECT_FALSE(window_->isVisible());
  window_->close();
  window_->DestroyWindow();
  // The repeated InitDialog(), close() and DestroyWindow() leave no trace: each step is guarded by
  // its own flag and runs once.
  EXPECT_EQ((std::vector<std::string>{"init", "close", "destroy"}), window_->log);
}

TEST_F(HostWindowTest, AppMessagesArriveLaterAndNotAfterTheWindowIsGone) {
  window_->PostAppMessage(2);
  // Nothing may happen within the call itself; the message waits for the event loop.
  EXPECT_TRUE(window_->log.empty());
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ((std::vector<std::string>{"app 2"}), window_->log);
  window_->PostAppMessage(3);
  window_.reset();
  QCoreApplication::sendPostedEvents();  // must not touch the deleted window
}

TEST_F(HostWindowTest, CentresOnTheScreensWorkArea) {
  window_->CenterWindow();
  const QRect area = window_->screen()->availableGeometry();
  // Without an owner the work area is used. 200 and 150 are half of the 400x300 window.
  EXPECT_EQ(area.center().x() - 200, window_->x());
  EXPECT_EQ(area.center().y() - 150, window_->y());
}

TEST(HostWindowErrorsTest, MissingOrMalformedLayoutsFailCleanly) {
  // Create() gives up at different points here: a missing layout ends at the resource lookup, a
  // broken one at the parser. Both report false and leave a window that can be deleted normally.
  HostWindow missing("LAYOUT:XML_NOT_THERE");
  EXPECT_FALSE(missing.Create());
  HostWindow broken("LAYOUT:XML_BROKEN");
  EXPECT_FALSE(broken.Create());
  // A name that leads to another folder with ".." gives no window either.
  HostWindow sneaky("LAYOUT:../VALUES/STRING");
  EXPECT_FALSE(sneaky.Create());
}

class TestDialog : public HostDialog {
 public:
  TestDialog() : HostDialog("LAYOUT:XML_DIALOG") {}

 protected:
  bool OnCommand(Window* sender) override {
    // Only this button ends the dialog; commands from other controls are accepted without effect.
    if (sender->name() == u"btn_close")
      EndDialog(kOk);
    return true;
  }
};

TEST(HostDialogTest, ModalRunEndsWithTheFirstResult) {
  TestWindow owner;
  ASSERT_TRUE(owner.Create());
  owner.show();
  // Declared after the owner so that it is destroyed first. DoModal() makes the owner its Qt
  // parent, and a parent deletes the children it still has, which must not happen to an object on
  // the stack.
  TestDialog dialog;
  int painted_ticks = 0;
  QTimer owner_timer;
  QObject::connect(&owner_timer, &QTimer::timeout, [&] { ++painted_ticks; });
  // At 5 ms the timer has several chances to fire during the 40 ms before the dialog is closed,
  // which proves that the modal loop serves the other timers.
  owner_timer.start(5);
  // Set up beforehand because DoModal() does not return until the dialog has ended; this runs from
  // inside its loop.
  QTimer::singleShot(40, [&] {
    ASSERT_TRUE(dialog.isVisible());
    ASSERT_TRUE(dialog.isModal());
    // The button's command ends it; a later request does not change that.
    Window* close = dialog.FindChildByName("btn_close");
    uikit_test::SendMousePress(close, QPoint(2, 2));
    uikit_test::SendMouseRelease(close, QPoint(2, 2));
    // Comes after the button's command has ended the dialog with kOk, so DoModal() has to return 1
    // and not 7.
    dialog.EndDialog(7);
  });
  EXPECT_EQ(HostDialog::kOk, dialog.DoModal(&owner));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_GT(painted_ticks, 0) << "the rest of the program keeps running meanwhile";
  EXPECT_EQ(&owner, dialog.parentWidget());

  TestDialog closed;
  QTimer::singleShot(10, [&] { closed.close(); });
  // Closing a dialog ends it with kCancel instead of destroying it, as a plain HostWindow would
  // do.
  EXPECT_EQ(HostDialog::kCancel, closed.DoModal(&owner));
}

TEST(MessageBoxTest, HookAnswersOtherwiseHeadlessBoxesAnswerClosed) {
  std::vector<MessageBoxRequest> asked;
  // The hook refers to the local `asked`, so it has to be removed before the test ends.
  SetMessageBoxHookForTesting([&](const MessageBoxRequest& r) {
    asked.push_back(r);
    return MessageBoxResult::kOk;
  });
  EXPECT_EQ(MessageBoxResult::kOk,
            ShowMessageBox({nullptr, "提示", "确定要取消下载吗？", MessageBoxButtons::kOkCancel}));
  // Checked before the entry is read; it also shows that the question was asked exactly once.
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ(QString("提示"), asked[0].caption);
  EXPECT_EQ(MessageBoxButtons::kOkCancel, asked[0].buttons);
  SetMessageBoxHookForTesting(nullptr);

  // Started after the hook is gone, so the captured text belongs to the second box. The line is
  // searched with its line breaks, which means it has to stand alone in the output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageBoxResult::kClosed,
            ShowMessageBox({nullptr, "提示", "没有显示器", MessageBoxButtons::kYesNo}));
  // A question nobody could answer says what the run answered itself.
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                   "\n提示: 没有显示器 -> answered: closed (nobody to ask)\n"));
}

}  // namespace
}  // namespace uikit
