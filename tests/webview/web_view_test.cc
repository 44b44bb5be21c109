// The launcher's web views on a virtual screen: pages served by a local
// server call the query function and the launcher answers and acts; links
// and new windows go to the (recording) browser; the notice window opens,
// closes and opens again through the main window; the age-tip and
// famous-person dialogs run modally; a page that cannot load is replaced by
// the launcher's own. With QV_SCREENSHOT_DIR set the test keeps a picture
// of the notice window over the main window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/message_loop.h"
#include "install/install_state.h"
#include "launcher/ui/age_tip_dlg.h"
#include "launcher/ui/famous_person_dlg.h"
#include "launcher/ui/main_dlg.h"
#include "launcher/ui/notice_overview_dlg.h"
#include "launcher/ui/open_mb_web_view.h"
#include "launcher/ui/soui_init.h"
#include "launcher/ui/soui_loader.h"
#include "launcher/ui/ui_test_input.h"
#include "system/misc_utils.h"
#include "tests/support/content_server_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/main_window_test.h"
#include "tests/support/test_util.h"
#include "tests/support/virtual_display.h"
#include "uikit/compositing.h"
#include "uikit/qt_message_pump.h"
#include "uikit/web_view.h"
#include "uikit/window_mover.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every test page records the answers to its queries in window.answers
// ("request=answer") and sets window.ready once the query function is
// connected.
constexpr char kPageScript[] = R"(
<script>
  window.answers = [];
  window.ask = function (request) {
    mbQuery(0x4001, request, function (customMsg, answer) {
      window.answers.push(request + '=' + answer);
    });
  };
  window.addEventListener('mbQueryReady', function () { window.ready = true; });
  // The channel may have connected before this script ran (the body
  // arrives after the document was made).
  if (window.mbQuery && window.mbQuery.ready) window.ready = true;
</script>)";

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body style=\"margin:0;background:transparent;color:#eee;"
         "font:20px sans-serif\">" +
         body + kPageScript + "</body></html>";
}

class WebViewEnvironment : public ::testing::Environment {
 public:
  static WebViewEnvironment* Get() { return instance_; }

  void SetUp() override {
    instance_ = this;
    skip_reason_ = display_.Start(temp_.path());
    if (!skip_reason_.empty())
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // No GPU here: Mesa draws in software.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    WriteSite();
    // The game site over HTTPS, its certificate from the deployment's extra
    // authority: the engine alone would refuse it.
    server_ = std::make_unique<qv_test::ContentServer>(site_dir());
    if (!server_->Start()) {
      skip_reason_ = "the local content server did not start";
      return;
    }
    qv_test::WriteTestFile(temp_.path() / "deploy.ini",
                           qv_test::ReadTestFile(server_->deployment_file()) +
                               "telemetry_http = http://127.0.0.1:1/t\n"
                               "telemetry_https = https://127.0.0.1:1/t\n"
                               "public_ip_host = 127.0.0.1:1\n");
    setenv("QV_DEPLOYMENT_FILE", (temp_.path() / "deploy.ini").c_str(), 1);
    uikit::QtMessagePump::Install();
    loader_ = std::make_unique<CSouiLoader>(QString::fromLatin1(kLauncherHostClassName));
    LoadLauncherResources(loader_->app());
  }

  void TearDown() override {
    loader_.reset();
    server_.reset();
    display_.Stop();
  }

  const std::string& skip_reason() const { return skip_reason_; }
  std::string Url(const std::string& path) const { return server_->HttpsUrl(path); }
  qv_test::ContentServer* server() const { return server_.get(); }

 private:
  fs::path site_dir() const { return temp_.path() / "www"; }

  void WriteSite() {
    const fs::path game = site_dir() / "site" / "game";
    qv_test::WriteTestFile(
        game / "h5/qv3/common/notice/index.html",
        Page("notice",
             "<div style=\"margin:12px;padding:16px;border-radius:12px;background:rgba(20,24,"
             "40,0.92)\"><h2>公告</h2><p>服务器维护公告：12月15日 06:00-10:00</p>"
             "<a id=\"link\" href=\"/elsewhere.html\" style=\"color:#fc6\">活动详情</a> "
             "<a id=\"blank\" href=\"/blank.html\" target=\"_blank\">新窗口</a> "
             "<a id=\"file\" href=\"file:///etc/hostname\">本地文件</a> "
             "<button id=\"open\" onclick=\"window.open('/popup.html')\">弹窗</button></div>"));
    // A page that wants many browser windows: on load, and several per click.
    qv_test::WriteTestFile(
        site_dir() / "flood.html",
        Page("flood",
             "<button id=\"flood\" onclick=\"for (var i = 0; i < 3; ++i) "
             "window.open('/click' + i + '.html')\">more</button> "
             "<a id=\"link\" href=\"/elsewhere.html\">elsewhere</a>"
             "<script>for (var i = 0; i < 5; ++i) window.open('/load' + i + '.html');"
             "window.loadOpens = 5;</script>"));
    qv_test::WriteTestFile(game / "h5/qv3/common/client_code_tip/index.html",
                           Page("code tip", "<p>编码提示</p>"));
    // The famous-person page's address has no extension; the server sends
    // it as HTML.
    qv_test::WriteTestFile(game / "h5/qv3/mb/hof/qv3/index", Page("famous", "<p>名人堂</p>"));
    qv_test::WriteTestFile(site_dir() / "elsewhere.html", Page("elsewhere", "<p>elsewhere</p>"));
  }

  static WebViewEnvironment* instance_;
  qv_test::ScopedTempDir temp_;
  qv_test::VirtualDisplay display_;
  std::unique_ptr<qv_test::ContentServer> server_;
  std::unique_ptr<CSouiLoader> loader_;
  std::string skip_reason_;
};

WebViewEnvironment* WebViewEnvironment::instance_ = nullptr;

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new WebViewEnvironment);

class WebViewTest : public qv_test::MainWindowTest {
 protected:
  void SetUp() override {
    if (!WebViewEnvironment::Get()->skip_reason().empty())
      GTEST_SKIP() << WebViewEnvironment::Get()->skip_reason();
    // The player's browser: a script that writes down what it was given.
    opened_file_ = temp_.path() / "opened.txt";
    const fs::path opener = temp_.path() / "opener";
    qv_test::WriteTestFile(opener,
                           "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened_file_.string() + "'\n");
    fs::permissions(opener, fs::perms::owner_all);
    CNoticeOverviewDlg::SetLocaleIsUtf8ForTesting(true);
    qv_test::MainWindowTest::SetUp();
    SetUrlOpenerForTesting(opener);
  }

  void TearDown() override {
    qv_test::MainWindowTest::TearDown();
    SetUrlOpenerForTesting({});
    CNoticeOverviewDlg::SetLocaleIsUtf8ForTesting(std::nullopt);
  }

  // Runs `script` in the page and waits for its value.
  QVariant Js(OpenMBWebView* view, const QString& script) {
    bool done = false;
    QVariant value;
    view->view()->page()->runJavaScript(script, [&](const QVariant& result) {
      value = result;
      done = true;
    });
    EXPECT_TRUE(RunUntil([&] { return done; }, 60s)) << script.toStdString();
    return value;
  }

  // Waits until the page at `path` is loaded and its query function
  // connected.
  bool WaitForPage(OpenMBWebView* view, const std::string& path) {
    if (!view || !RunUntil([&] { return view->view() != nullptr; }))
      return false;
    const QString want = QString::fromStdString(path);
    return RunUntil([&] {
      return view->view()->url().path() == want &&
             Js(view, QStringLiteral("window.ready === true")).toBool();
    });
  }

  QString Answers(OpenMBWebView* view) {
    return Js(view, QStringLiteral("window.answers.join(',')")).toString();
  }

  CNoticeOverviewDlg* OpenNotice() {
    window_->ToggleNoticeDialog();
    CNoticeOverviewDlg* notice = window_->notice_dialog();
    EXPECT_TRUE(notice);
    if (notice) {
      EXPECT_TRUE(WaitForPage(notice->web_view(), "/site/game/h5/qv3/common/notice/"));
    }
    return notice;
  }

  std::string Opened() {
    return fs::exists(opened_file_) ? qv_test::ReadTestFile(opened_file_) : std::string();
  }
  // What the browser was given, sorted: each address goes to an opener
  // process of its own, so arrival order is not opening order.
  std::vector<std::string> OpenedSorted() {
    std::vector<std::string> lines;
    std::istringstream in(Opened());
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
  }

  // Presses and releases the left mouse button over the element `id`, as the
  // player does.
  void Click(OpenMBWebView* view, const QString& id) {
    const QVariantList center =
        Js(view, QStringLiteral("(function () { var r = document.getElementById('%1')"
                                ".getBoundingClientRect(); return [r.left + r.width / 2, "
                                "r.top + r.height / 2]; })()")
                     .arg(id))
            .toList();
    ASSERT_EQ(2, center.size()) << id.toStdString();
    const double zoom = view->view()->zoomFactor();
    const QPoint at(qRound(center[0].toDouble() * zoom), qRound(center[1].toDouble() * zoom));
    QTest::mouseClick(view->view()->focusProxy(), Qt::LeftButton, {}, at);
  }

  fs::path opened_file_;
};

TEST_F(WebViewTest, PagesAskAndTheLauncherAnswers) {
  QPointer<CNoticeOverviewDlg> notice = OpenNotice();
  ASSERT_TRUE(notice);
  OpenMBWebView* view = notice->web_view();
  EXPECT_EQ(QSize(940, 580), notice->size());

  // An unknown request gets no answer; the known one after it does, in
  // order, so by then the unknown one has been seen and dropped.
  const struct {
    int scale;
    const char* answers;
  } cases[] = {
      {100, "isHighResolution=False"},
      {200, "isHighResolution=True"},
      {100, "isHighResolution=False"},
  };
  for (const auto& c : cases) {
    notice->SetScale(c.scale);
    Js(view, QStringLiteral("window.answers = []; ask('noSuchRequest'); ask('isHighResolution')"));
    EXPECT_TRUE(RunUntil([&] { return !Answers(view).isEmpty(); }));
    EXPECT_EQ(c.answers, Answers(view).toStdString()) << "scale " << c.scale;
  }
  EXPECT_EQ(QSize(940, 580), notice->size());

  // DragWnd: the window follows the mouse while the button is held.
  const QPoint start = notice->pos();
  Js(view, QStringLiteral("ask('DragWnd')"));
  auto mover = [&]() -> QObject* {
    for (QObject* child : notice->children())
      if (dynamic_cast<uikit::WindowMover*>(child))
        return child;
    return nullptr;
  };
  ASSERT_TRUE(RunUntil([&] { return mover() != nullptr; })) << "no move started";
  QWidget* input = view->view()->focusProxy();
  const QPoint cursor = QCursor::pos();
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), QPointF(cursor + QPoint(30, 20)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(input, &move);
  EXPECT_EQ(start + QPoint(30, 20), notice->pos());
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(cursor + QPoint(30, 20)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(input, &release);
  // Released: the mouse moves on, the window stays.
  QMouseEvent later(QEvent::MouseMove, QPointF(5, 5), QPointF(cursor + QPoint(90, 90)),
                    Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(input, &later);
  EXPECT_EQ(start + QPoint(30, 20), notice->pos());

  // openNotice from the notice page: the main window closes its notice
  // window, which goes away for good.
  Js(view, QStringLiteral("ask('openNotice')"));
  EXPECT_TRUE(RunUntil([&] { return notice.isNull(); })) << "the notice window was kept";
  EXPECT_EQ(nullptr, window_->notice_dialog());

  // A new request makes a new notice window; CloseWnd from its page ends it
  // and the main window forgets it.
  QPointer<CNoticeOverviewDlg> second = OpenNotice();
  ASSERT_TRUE(second);
  Js(second->web_view(), QStringLiteral("ask('CloseWnd')"));
  EXPECT_TRUE(RunUntil([&] { return second.isNull(); }));
  EXPECT_EQ(nullptr, window_->notice_dialog());

  // Toggled twice from the main window: open, then closed.
  window_->ToggleNoticeDialog();
  QPointer<CNoticeOverviewDlg> third = window_->notice_dialog();
  ASSERT_TRUE(third);
  window_->ToggleNoticeDialog();
  EXPECT_TRUE(RunUntil([&] { return third.isNull(); }));
  EXPECT_EQ(nullptr, window_->notice_dialog());
}

TEST_F(WebViewTest, LinksAndNewWindowsGoToTheBrowserAndTheViewStays) {
  CNoticeOverviewDlg* notice = OpenNotice();
  ASSERT_TRUE(notice);
  OpenMBWebView* view = notice->web_view();
  const std::string elsewhere = WebViewEnvironment::Get()->Url("/elsewhere.html");
  const std::string blank = WebViewEnvironment::Get()->Url("/blank.html");
  const std::string popup = WebViewEnvironment::Get()->Url("/popup.html");
  const struct {
    const char* what;
    const char* id;
    std::string opened;
  } cases[] = {
      {"a link", "link", elsewhere},
      {"a link to a new window", "blank", blank},
      {"window.open", "open", popup},
  };
  std::string expected;
  for (const auto& c : cases) {
    Click(view, QString::fromLatin1(c.id));
    expected += c.opened + "\n";
    EXPECT_TRUE(RunUntil([&] { return Opened() == expected; })) << c.what << ": the browser got\n"
                                                                << Opened();
    EXPECT_EQ("/site/game/h5/qv3/common/notice/", view->view()->url().path().toStdString())
        << c.what;
    EXPECT_TRUE(Js(view, QStringLiteral("window.ready === true")).toBool())
        << c.what << ": the page was replaced";
  }
  // A file address never reaches the browser.
  Click(view, QStringLiteral("file"));
  Click(view, QStringLiteral("open"));
  EXPECT_TRUE(RunUntil([&] { return Opened() == expected + popup + "\n"; })) << Opened();
  EXPECT_EQ(1u, QApplication::topLevelWidgets().count(notice)) << "no new window";
}

// A page's scripts alone never reach the browser, and one click of the
// player opens it once, however many windows the page asks for.
TEST_F(WebViewTest, OnlyAClickOpensTheBrowserAndOnlyOnce) {
  CNoticeOverviewDlg* notice = OpenNotice();
  ASSERT_TRUE(notice);
  OpenMBWebView* view = notice->web_view();
  view->LoadUrl(QString::fromStdString(WebViewEnvironment::Get()->Url("/flood.html")));
  ASSERT_TRUE(WaitForPage(view, "/flood.html"));
  // Scripts calling an element's click() are no press of the player either.
  EXPECT_EQ(5, Js(view, QStringLiteral("document.getElementById('flood').click(); "
                                       "document.getElementById('link').click(); window.loadOpens"))
                   .toInt());

  Click(view, QStringLiteral("flood"));
  ASSERT_TRUE(RunUntil([&] { return !Opened().empty(); }));
  // A later click's address arrives after anything the first one let
  // through.
  Click(view, QStringLiteral("link"));
  ASSERT_TRUE(RunUntil([&] { return OpenedSorted().size() >= 2; })) << Opened();
  EXPECT_EQ((std::vector<std::string>{WebViewEnvironment::Get()->Url("/click0.html"),
                                      WebViewEnvironment::Get()->Url("/elsewhere.html")}),
            OpenedSorted());
}

// Nothing composes translucent windows on this screen: a window that is
// all page is cut to the page's rounded panel, so its transparent margin
// never shows as a black band.
TEST_F(WebViewTest, AWindowThatIsAllPageTakesThePanelsShape) {
  ASSERT_FALSE(uikit::WindowSystemComposites());
  CNoticeOverviewDlg* notice = OpenNotice();
  ASSERT_TRUE(notice);
  ASSERT_TRUE(RunUntil([&] { return notice->shaped(); })) << "not cut";
  const QRegion mask = notice->mask();
  const QRect all = notice->rect();
  const int inset = uikit::WebView::kPagePanelInset;
  const struct {
    const char* what;
    QPoint at;
    bool inside;
  } cases[] = {
      {"the margin's corner", QPoint(1, 1), false},
      {"the margin beside an edge", QPoint(all.center().x(), inset / 2), false},
      {"the panel's rounded corner", QPoint(inset + 1, inset + 1), false},
      {"the panel's edge", QPoint(all.center().x(), inset + 1), true},
      {"the middle", all.center(), true},
      {"the far corner's margin", all.bottomRight() - QPoint(1, 1), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.inside, mask.contains(c.at)) << c.what;
}

TEST_F(WebViewTest, F12OpensTheDeveloperTools) {
  CNoticeOverviewDlg* notice = OpenNotice();
  ASSERT_TRUE(notice);
  OpenMBWebView* view = notice->web_view();
  // A shortcut fires only in the active window with the focus inside the
  // view; on a busy machine both arrive a while after they are asked for.
  notice->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(notice, 30000));
  view->view()->setFocus();
  ASSERT_TRUE(RunUntil([&] {
    QWidget* proxy = view->view()->focusProxy();
    return proxy && proxy->hasFocus();
  }));
  QTest::keyClick(view->view()->focusProxy(), Qt::Key_F12);
  EXPECT_TRUE(
      RunUntil([&] { return view->dev_tools_window() && view->dev_tools_window()->isVisible(); }));
}

TEST_F(WebViewTest, TheFirstNoticeShowsTheCodeTipOnlyWhenTheLocaleIsNotUtf8) {
  const std::string site = WebViewEnvironment::Get()->Url("/site/game");
  const std::string notice_page = site + "/h5/qv3/common/notice/?project=qv3&hide_remind=1";
  const std::string tip_page = site + "/h5/qv3/common/client_code_tip/";
  const struct {
    bool utf8;
    std::string first;
    std::string second;
  } cases[] = {
      {true, notice_page, notice_page},
      {false, tip_page, notice_page},
  };
  for (const auto& c : cases) {
    CNoticeOverviewDlg::ResetFirstNoticeForTesting();
    CNoticeOverviewDlg::SetLocaleIsUtf8ForTesting(c.utf8);
    for (const std::string& expected : {c.first, c.second}) {
      window_->ToggleNoticeDialog();
      QPointer<CNoticeOverviewDlg> notice = window_->notice_dialog();
      ASSERT_TRUE(notice);
      EXPECT_EQ(expected, notice->web_view()->loaded_url().toStdString()) << "utf8 " << c.utf8;
      window_->ToggleNoticeDialog();
      EXPECT_TRUE(RunUntil([&] { return notice.isNull(); }));
    }
  }
}

TEST_F(WebViewTest, TheAgeTipIsModalAndClosesOnItsButton) {
  bool checked = false;
  QTimer::singleShot(300, [&] {
    auto* dialog = dynamic_cast<CAgeTipDlg*>(QApplication::activeModalWidget());
    ASSERT_TRUE(dialog) << "no modal age tip";
    checked = true;
    EXPECT_EQ(QSize(798, 591), dialog->size());
    // Centred on the main window (to the pixel, as odd sizes round).
    EXPECT_LE((window_->geometry().center() - dialog->geometry().center()).manhattanLength(), 2);
    // Another click on the main window's button while it is open does not
    // reach the main window: it is blocked.
    EXPECT_EQ(dialog->windowHandle(), QGuiApplication::modalWindow());
    launcher_ui_test::Click(dialog->FindChildByName(QStringLiteral("btn_close")));
  });
  EXPECT_EQ(uikit::HostDialog::kOk, CAgeTipDlg::Run(window_.get()));
  EXPECT_TRUE(checked);
}

TEST_F(WebViewTest, TheFamousPersonPageClosesItsDialog) {
  QPointer<CFamousPersonDlg> seen;
  bool blocked_main = false;
  QTimer poll;
  // Only a bound for a broken run: on a busy machine the page may take
  // a long while to load.
  const auto give_up = std::chrono::steady_clock::now() + 120s;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* dialog = dynamic_cast<CFamousPersonDlg*>(QApplication::activeModalWidget());
    if (dialog && std::chrono::steady_clock::now() > give_up)
      dialog->EndDialog(-2);  // No page ever asked: give up.
    if (!dialog)
      return;
    seen = dialog;
    // Modal for the window system too: the main window takes no input.
    blocked_main = QGuiApplication::modalWindow() == dialog->windowHandle();
    auto* view = dialog->FindChildByName2<OpenMBWebView>(QStringLiteral("webview_famous_person"));
    if (!view || !view->view())
      return;
    view->view()->page()->runJavaScript(
        QStringLiteral("window.ready === true && (ask('CloseWnd'), true)"));
  });
  poll.start(100);
  const int result = CFamousPersonDlg::Run(window_.get());
  poll.stop();
  EXPECT_EQ(uikit::HostDialog::kOk, result) << "the page did not close its dialog";
  EXPECT_TRUE(seen.isNull()) << "the dialog was kept";
  EXPECT_TRUE(blocked_main) << "the dialog was not modal";
}

// The game site is down: the hall of fame shows the launcher's own page
// about it, never the engine's English one, and it always has a way out:
// Escape, the page's x and its "关闭" end the dialog; with the site back,
// "重试" loads the real page.
TEST_F(WebViewTest, APageThatCannotLoadShowsOurOwnPageWithAWayOut) {
  qv_test::ContentServer* server = WebViewEnvironment::Get()->server();
  server->Stop();
  struct ServerBack {
    qv_test::ContentServer* server;
    ~ServerBack() { server->Start(); }
  } back{server};

  enum class Leave { kEscape, kPageX, kCloseButton, kRetryWhenTheSiteIsBack };
  const struct {
    const char* how;
    Leave leave;
  } cases[] = {
      {"Escape", Leave::kEscape},
      {"the page's x", Leave::kPageX},
      {"关闭", Leave::kCloseButton},
      {"重试, the site back", Leave::kRetryWhenTheSiteIsBack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    CFamousPersonDlg dialog;
    ASSERT_TRUE(dialog.Create(window_.get()));
    dialog.InitDialog();
    dialog.show();
    auto* view = dialog.FindChildByName2<OpenMBWebView>(QStringLiteral("webview_famous_person"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(RunUntil([&] {
      return view->showing_load_failed_page() &&
             Js(view, QStringLiteral("document.title + '|' + "
                                     "!!document.getElementById('load-failed')"))
                     .toString() == u"页面加载失败|true";
    })) << "showing "
        << view->view()->url().toString().toStdString() << " \""
        << view->view()->title().toStdString() << "\"";
    EXPECT_NE(std::string::npos, Js(view, QStringLiteral("document.body.innerText"))
                                     .toString()
                                     .toStdString()
                                     .find("页面加载失败，请检查网络后重试。"));
    switch (c.leave) {
      case Leave::kEscape:
        // The player's key goes to the active window, into the page.
        dialog.activateWindow();
        ASSERT_TRUE(RunUntil([&] { return dialog.isActiveWindow(); }));
        view->view()->setFocus();
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Escape);
        break;
      case Leave::kPageX:
        Js(view, QStringLiteral("document.getElementById('close').click()"));
        break;
      case Leave::kCloseButton:
        Js(view, QStringLiteral("document.getElementById('close-button').click()"));
        break;
      case Leave::kRetryWhenTheSiteIsBack:
        ASSERT_TRUE(server->Start());
        Js(view, QStringLiteral("document.getElementById('retry').click()"));
        EXPECT_TRUE(WaitForPage(view, "/site/game/h5/qv3/mb/hof/qv3/index"));
        EXPECT_FALSE(view->showing_load_failed_page());
        Js(view, QStringLiteral("ask('CloseWnd')"));
        break;
    }
    EXPECT_TRUE(RunUntil([&] { return dialog.is_ended(); })) << "the dialog stayed";
    EXPECT_EQ(uikit::HostDialog::kOk, dialog.result());
  }
}

// The page is drawn with its alpha: where it is transparent the window is
// too, so the window's shape is the page's. With QV_SCREENSHOT_DIR set, the
// notice window over the main window and the window alone are kept.
TEST_F(WebViewTest, TheWindowShowsThePageWithItsAlpha) {
  CNoticeOverviewDlg* notice = OpenNotice();
  ASSERT_TRUE(notice);
  QImage own;
  // The panel is drawn once the page has painted.
  EXPECT_TRUE(RunUntil([&] {
    own = notice->grab().toImage();
    return qAlpha(own.pixel(100, 50)) > 200;
  })) << "the page's panel was never drawn";
  EXPECT_EQ(0, qAlpha(own.pixel(470, 500))) << "the transparent page is not transparent";
  if (const char* dir = getenv("QV_SCREENSHOT_DIR")) {
    own.save(QString::fromLocal8Bit(dir) + QStringLiteral("/notice_window_alone.png"));
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(dir) +
                                                         QStringLiteral("/notice_window.png"));
  }
}

}  // namespace
