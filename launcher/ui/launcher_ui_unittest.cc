// The launcher's UI resources on the toolkit: every layout with its named
// controls in place, the value tables, the pictures behind every skin, the
// launcher's controls, its message boxes, and a screenshot of the main
// window.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QTimer>

#include "launcher/ui/network_pic.h"
#include "launcher/ui/open_mb_web_view.h"
#include "launcher/ui/soui_init.h"
#include "launcher/ui/soui_loader.h"
#include "launcher/ui/ui_test_input.h"
#include "platform/deployment.h"
#include "system/message_box.h"
#include "tests/support/local_http_server.h"
#include "uikit/application.h"
#include "uikit/button.h"
#include "uikit/host_window.h"
#include "uikit/image_button.h"
#include "uikit/image_wnd.h"
#include "uikit/message_box.h"
#include "uikit/message_box_dialog.h"
#include "uikit/progress_bar.h"
#include "uikit/qt_message_pump.h"
#include "uikit/skin.h"
#include "uikit/static_text.h"

namespace {

// Brings the toolkit up once for the whole run: a headless platform, a deployment file with local
// addresses, then the loader with the launcher's resources. The tests below share this one
// application and its tables.
class LauncherUiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Qt picks its platform plugin when the application object is created, so this has to be set
    // before the loader is made. "offscreen" lets the tests run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Servers the windows talk to answer at once: nothing listens there.
    qv_test::WriteTestFile(deployment_dir_.path() / "deploy.ini",
                           "[deployment]\n"
                           "telemetry_http = http://127.0.0.1:1/t\n"
                           "telemetry_https = https://127.0.0.1:1/t\n"
                           "public_ip_host = 127.0.0.1:1\n");
    // The variable is set before the loader and the resources exist, so whatever they read of the
    // deployment already comes from this file.
    setenv("QV_DEPLOYMENT_FILE", (deployment_dir_.path() / "deploy.ini").c_str(), 1);
    uikit::QtMessagePump::Install();
    loader_ = std::make_unique<CSouiLoader>(QString::fromLatin1(kLauncherHostClassName));
    LoadLauncherResources(loader_->app());
  }
  // Drops the loader as soon as the last test is over, instead of whenever googletest deletes the
  // environment.
  void TearDown() override { loader_.reset(); }

 private:
  // Declared before loader_, so it is destroyed after it and the directory stays for as long as
  // the loader does.
  qv_test::ScopedTempDir deployment_dir_;
  std::unique_ptr<CSouiLoader> loader_;
};

// Registered during static initialisation, before the tests start. googletest owns the environment
// and deletes it, so this pointer must not be deleted; it exists only so that the call runs.
[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new LauncherUiEnvironment);

uikit::Application* App() {
  return uikit::Application::Get();
}

// toStdString() gives UTF-8, so the result compares byte for byte with the Chinese literals in the
// tests.
std::string Str(const QString& s) {
  return s.toStdString();
}

using launcher_ui_test::Click;

struct NamedControl {
  const char* name;
  std::string_view class_name;
};

// Creates a window from `layout` and checks its root name and its controls. An ASSERT here leaves
// only this helper: a missing control ends the check of its layout, and the caller goes on with
// the next one.
void ExpectControls(const char* layout,
                    const char* root_name,
                    const std::vector<NamedControl>& controls) {
  uikit::HostWindow window(layout);
  ASSERT_TRUE(window.Create()) << layout;
  EXPECT_EQ(root_name, Str(window.name()));
  EXPECT_TRUE(window.translucent()) << layout;
  for (const NamedControl& c : controls) {
    uikit::Window* w = window.FindChildByName(c.name);
    ASSERT_TRUE(w) << layout << ": " << c.name;
    EXPECT_TRUE(w->IsClass(c.class_name)) << c.name << " is " << w->GetClassName();
  }
}

// Code finds controls by these strings, as CAgeTipDlg does with "btn_close", so a control renamed
// in a layout still compiles and fails only at run time. A renamed control has to be changed here
// and in the code that looks it up.
TEST(LauncherLayoutsTest, EveryLayoutLoadsWithItsNamedControls) {
  constexpr std::string_view kButton = uikit::ImageButton::kClassName;
  constexpr std::string_view kText = uikit::StaticText::kClassName;
  ExpectControls("LAYOUT:XML_MAINWND", "mainWindow",
                 {
                     {"main_qv_network_bg", NetWorkPic::kClassName},
                     {"btn_mainpage", kButton},
                     {"btn_shop", kButton},
                     {"btn_guide", kButton},
                     {"btn_gonglue", kButton},
                     {"btn_forum", kButton},
                     {"btn_patch", kButton},
                     {"btn_money", kButton},
                     {"btn_wallpaper", kButton},
                     {"btn_famous", kButton},
                     {"btn_min", kButton},
                     {"btn_close", kButton},
                     {"btn_weibo", kButton},
                     {"btn_weixin", kButton},
                     {"btn_customservice", kButton},
                     {"btn_feedback", kButton},
                     {"btn_faq", kButton},
                     {"img_weibo_tip", uikit::ImageWnd::kClassName},
                     {"img_weixin_tip", uikit::ImageWnd::kClassName},
                     {"btn_age_tip", kButton},
                     {"btn_start", kButton},
                     {"tip_download_full_bag_btns", uikit::Window::kClassName},
                     {"btn_cancel_download_full_bag", kButton},
                     {"btn_download_tip", kButton},
                     {"tip_download_full_bag_info", uikit::Window::kClassName},
                     {"s_start_dfb_left_time", kText},
                     {"s_start_dfb_progress", kText},
                     {"s_start_dfb_speed", kText},
                     {"s_start_dfb_version", kText},
                     {"start_dfb_left_time", kText},
                     {"start_dfb_progress", kText},
                     {"start_dfb_speed", kText},
                     {"start_dfb_version", kText},
                     {"text_net_info_tip", kText},
                     {"text_net_info", kText},
                     {"prog_text", kText},
                     {"prog_bar", uikit::ProgressBar::kClassName},
                 });
  ExpectControls("LAYOUT:XML_NOTICE_WWND", "dlg_notice_overview",
                 {{"webview_notice", OpenMBWebView::kClassName}});
  ExpectControls("LAYOUT:XML_AGE_TIPWND", "dlg_age_tips", {{"btn_close", kButton}});
  ExpectControls("LAYOUT:XML_FAMOUS_PERSON_WWND", "dlg_famous_person",
                 {{"webview_famous_person", OpenMBWebView::kClassName}});
}

// The sizes are those before any SetScale() call. The age tip's 798 by 591 equals the state size
// of skin_age_tip_bg in the skin test, which is why the picture covers that window exactly.
TEST(LauncherLayoutsTest, WindowsHaveTheirDesignSizesAndTitles) {
  struct Case {
    const char* layout;
    QSize size;
    const char* title;
  } cases[] = {
      {"LAYOUT:XML_MAINWND", QSize(1280, 768), "Ardune3"},
      {"LAYOUT:XML_NOTICE_WWND", QSize(940, 580), "公告"},
      {"LAYOUT:XML_AGE_TIPWND", QSize(798, 591), ""},
      {"LAYOUT:XML_FAMOUS_PERSON_WWND", QSize(1125, 670), "Ardune名人"},
  };
  for (const Case& c : cases) {
    uikit::HostWindow window(c.layout);
    ASSERT_TRUE(window.Create());
    EXPECT_EQ(c.size, window.size()) << c.layout;
    EXPECT_EQ(c.title, Str(window.windowTitle())) << c.layout;
  }
}

// googletest builds a new fixture for each test, so a test that rescales the window does not
// disturb the next one.
class MainLayoutTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp() makes googletest skip the test body, so the tests can use window_
  // without checking it again.
  void SetUp() override { ASSERT_TRUE(window_.Create()); }
  // The control's rectangle in window coordinates, however deeply it is nested. A function that
  // returns a value cannot use ASSERT, so a missing control records a failure and yields an empty
  // rectangle, and the caller's loop goes on.
  QRect Place(const char* name) {
    uikit::Window* w = window_.FindChildByName(name);
    EXPECT_TRUE(w) << name;
    return w ? QRect(w->mapTo(&window_, QPoint(0, 0)), w->size()) : QRect();
  }
  uikit::HostWindow window_{"LAYOUT:XML_MAINWND"};
};

TEST_F(MainLayoutTest, ControlsSitWhereTheDesignPutsThem) {
  // Neighbours depend on each other: the link rows at 550, 574 and 598 are 24 apart, and prog_bar
  // starts at 713, where prog_text ends (693 + 20). Moving one control usually means changing the
  // rows around it.
  struct Case {
    const char* name;
    QRect rect;
  } cases[] = {
      {"main_qv_network_bg", QRect(0, 0, 1280, 768)},
      {"btn_mainpage", QRect(140, 50, 89, 32)},
      {"btn_shop", QRect(229, 50, 89, 32)},
      {"btn_wallpaper", QRect(763, 50, 89, 32)},
      {"btn_famous", QRect(1040, 48, 110, 30)},
      {"btn_min", QRect(1156, 50, 26, 26)},
      {"btn_close", QRect(1188, 50, 26, 26)},
      {"btn_weibo", QRect(948, 550, 115, 18)},
      {"btn_weixin", QRect(948, 574, 115, 18)},
      {"btn_customservice", QRect(948, 598, 115, 18)},
      {"btn_feedback", QRect(115, 620, 65, 64)},
      {"btn_faq", QRect(200, 620, 65, 64)},
      {"img_weibo_tip", QRect(1067, 550, 64, 64)},
      {"img_weixin_tip", QRect(1067, 550, 64, 64)},
      {"btn_age_tip", QRect(1140, 550, 50, 65)},
      {"btn_start", QRect(975, 630, 200, 47)},
      {"text_net_info", QRect(865, 680, 420, 16)},
      {"prog_text", QRect(78, 693, 600, 20)},
      {"prog_bar", QRect(78, 713, 600, 6)},
      {"tip_download_full_bag_info", QRect(947, 540, 254, 149)},
      {"tip_download_full_bag_btns", QRect(1155, 685, 40, 18)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.rect, Place(c.name)) << c.name;

  // Shown and hidden at start.
  EXPECT_TRUE(window_.FindChildByName("img_weibo_tip")->IsShown());
  // img_weixin_tip has the same rectangle as img_weibo_tip, so showing both would stack one on the
  // other.
  for (const char* hidden :
       {"img_weixin_tip", "tip_download_full_bag_btns", "tip_download_full_bag_info"})
    EXPECT_FALSE(window_.FindChildByName(hidden)->IsShown()) << hidden;
  EXPECT_EQ("关闭", Str(window_.FindChildByName("btn_close")->toolTip()));
  // The same text that LeftTimeText() gives for an all-zero record, so a panel not yet updated
  // reads like one updated before anything is known.
  EXPECT_EQ("10分钟", Str(window_.FindChildByName("start_dfb_left_time")->text()));
  EXPECT_EQ("剩余时间：", Str(window_.FindChildByName("s_start_dfb_left_time")->text()));
  // The install, repair, download and start-game skins all measure 200 by 47 in the skin test, the
  // size of btn_start, so swapping them leaves the layout as it is.
  EXPECT_EQ("skin_btn_start_install", Str(window_.FindChildByName("btn_start")->skin_name()));
  auto* bar = window_.FindChildByName2<uikit::ProgressBar>("prog_bar");
  ASSERT_TRUE(bar);
  EXPECT_EQ(0, bar->min());
  EXPECT_EQ(100, bar->max());
  // The soft border that the screenshot test looks for lies inside these 8 pixels.
  EXPECT_EQ(QMargins(8, 8, 8, 8), window_.margin());
}

TEST_F(MainLayoutTest, ScaleTwoHundredDoublesTheWindowAndUsesTheLargeBackground) {
  window_.SetScale(200);
  EXPECT_EQ(QSize(2560, 1536), window_.size());
  // Twice the design rectangle (975, 630, 200, 47), in position as well as in size.
  EXPECT_EQ(QRect(1950, 1260, 400, 94), Place("btn_start"));
  // The caption under the network picture carries the built-in background.
  auto* caption =
      static_cast<uikit::Window*>(window_.FindChildByName("main_qv_network_bg")->parentWidget());
  // The cast above is unchecked: it holds only while the layout nests the picture directly in a
  // uikit::Window.
  const uikit::Skin* background = caption->skin();
  ASSERT_TRUE(background);
  EXPECT_EQ("PNG:IMG_MAIN_QV_BG2", Str(background->source()));
  // As large as the scaled window, so the picture needs no stretching at this scale.
  EXPECT_EQ(QSize(2560, 1536), background->image().size());
}

// Checks all skins for a picture at both scales, then a chosen few for their exact number of
// states and size.
TEST(LauncherSkinsTest, EverySkinHasItsPictureCutIntoWholeStates) {
  const uikit::SkinTable& skins = App()->ui().skins();
  const QStringList names = skins.Names();
  // 33 + 4 + 14 = 51: adding or removing a skin has to change this number and the split in the
  // message.
  EXPECT_EQ(51, names.size())
      << "33 skins of the launcher's windows, 4 of its dialogs, 14 of other screens";
  for (const QString& name : names) {
    const uikit::Skin* normal = skins.Find(name, 100);
    const uikit::Skin* large = skins.Find(name, 200);
    ASSERT_TRUE(normal && large) << Str(name);
    // Sharp at scale 200: a picture of its own with twice the pixels.
    EXPECT_EQ(100, normal->scale()) << Str(name);
    // Tells a real large picture from a lookup that answers with the scale-100 one for want of a
    // better.
    EXPECT_EQ(200, large->scale()) << Str(name);
    // For skin_btn_mainpage, 89 by 32 at scale 100, this asks for 178 by 64 at scale 200.
    EXPECT_EQ(normal->StateSize() * 2, large->StateSize()) << Str(name);
    EXPECT_EQ(normal->states(), large->states()) << Str(name);
    for (const uikit::Skin* skin : skins.FindAll(name)) {
      const QImage& image = skin->image();
      ASSERT_FALSE(image.isNull()) << Str(name) << ": " << Str(skin->source());
      // The states lie side by side in one picture, so its width must divide evenly: three states
      // of 89 pixels need a picture 267 wide. A remainder would shift the cuts between states.
      EXPECT_EQ(0, image.width() % skin->states()) << Str(name);
    }
  }
  // The size is that of a single state, so it matches the control that wears the skin:
  // skin_btn_weibo has 115 by 18, just like btn_weibo in the main layout.
  struct Case {
    const char* skin;
    int states;
    QSize state_size;
  } cases[] = {
      {"skin_sys_btn_close", 3, QSize(26, 26)},
      {"skin_btn_mainpage", 3, QSize(89, 32)},
      {"skin_btn_famous", 3, QSize(110, 30)},
      {"skin_btn_weibo", 3, QSize(115, 18)},
      {"skin_btn_feedback", 4, QSize(65, 64)},
      {"skin_btn_faq", 4, QSize(65, 64)},
      {"skin_btn_start_install", 4, QSize(200, 47)},
      {"skin_btn_start_repair", 4, QSize(200, 47)},
      {"skin_btn_start_download", 4, QSize(200, 47)},
      {"skin_task_tip", 1, QSize(254, 149)},
      {"skin_task_repair_tip", 1, QSize(254, 149)},
      {"skin_btn_task_close", 3, QSize(18, 18)},
      {"skin_img_age", 1, QSize(50, 65)},
      {"skin_age_tip_bg", 1, QSize(798, 591)},
      {"skin_main_bg_border", 1, QSize(1280, 768)},
      {"skin_btn_start_game_qv3", 4, QSize(200, 47)},
  };
  for (const Case& c : cases) {
    const uikit::Skin* skin = skins.Find(c.skin, 100);
    ASSERT_TRUE(skin) << c.skin;
    EXPECT_EQ(c.states, skin->states()) << c.skin;
    EXPECT_EQ(c.state_size, skin->StateSize()) << c.skin;
  }
  // FindAll() gives one entry per scale; the two sources below show which picture belongs to
  // which.
  ASSERT_EQ(2u, skins.FindAll("skin_main_qv_bg").size());
  EXPECT_EQ("PNG:IMG_MAIN_QV_BG", Str(skins.Find("skin_main_qv_bg", 100)->source()));
  EXPECT_EQ("PNG:IMG_MAIN_QV_BG2", Str(skins.Find("skin_main_qv_bg", 200)->source()));
}

TEST(LauncherValuesTest, TablesAndUiDefinition) {
  const uikit::UiDefinition& ui = App()->ui();
  EXPECT_EQ("微软雅黑", Str(ui.default_font().face));
  EXPECT_EQ(12, ui.default_font().size);
  EXPECT_EQ("dp", Str(ui.default_unit()));
  struct Text {
    const char* name;
    const char* value;
  } texts[] = {{"title", "Ardune3"},
               {"tabtitle", "Ardune3"},
               {"ver", "1.0"},
               {"notice", "公告"},
               {"famous_person", "Ardune名人"}};
  for (const Text& t : texts)
    EXPECT_EQ(t.value, Str(ui.strings().Get(t.name))) << t.name;
  EXPECT_EQ(QColor(255, 0, 0), ui.colors().Get("red"));
  EXPECT_EQ(QColor(0, 255, 0), ui.colors().Get("green"));
  EXPECT_EQ(QColor(0, 0, 255), ui.colors().Get("blue"));
  EXPECT_EQ(QColor(255, 255, 255), ui.colors().Get("white"));
  EXPECT_EQ(QColor(0x80, 0x80, 0x80), ui.colors().Get("gray"));
  ASSERT_TRUE(ui.StyleClass("normalbtn"));
  ASSERT_TRUE(ui.StyleClass("cls_btn_weblink"));
  // A button declared without a class gets the "normalbtn" style.
  uikit::AttributeList inherited = ui.InheritedAttributes({"window", "button"}, QString());
  // Looks for an exact pair of name and value anywhere in the list. It does not ask which entry
  // wins if a name occurs twice.
  auto has = [&](const char* name, const char* value) {
    for (const auto& [n, v] : inherited) {
      if (n == QString(name) && v == QString(value))
        return true;
    }
    return false;
  };
  EXPECT_TRUE(has("colorText", "#385e8b"));
  EXPECT_TRUE(has("colorTextDisable", "#91a7c0"));
  EXPECT_TRUE(has("textMode", "0x25"));
  EXPECT_TRUE(has("cursor", "hand"));
}

TEST(LauncherControlsTest, CustomControlsTakeTheirAddressesFromTheDeployment) {
  // The test's deploy.ini sets only the telemetry addresses and the public IP host, so the
  // expected addresses are taken from the loaded deployment and not written out here.
  const platform::Deployment& deployment = platform::GetDeployment();
  uikit::HostWindow main_window("LAYOUT:XML_MAINWND");
  ASSERT_TRUE(main_window.Create());
  auto* picture = main_window.FindChildByName2<NetWorkPic>("main_qv_network_bg");
  ASSERT_TRUE(picture);
  EXPECT_EQ(deployment.background_picture, picture->url());
  EXPECT_TRUE(picture->image().isNull()) << "nothing fetched without a UI loop";

  uikit::HostWindow notice("LAYOUT:XML_NOTICE_WWND");
  ASSERT_TRUE(notice.Create());
  auto* view = notice.FindChildByName2<OpenMBWebView>("webview_notice");
  ASSERT_TRUE(view);
  EXPECT_EQ(deployment.game_site + "/h5/qv3/common/notice/?project=qv3&hide_remind=1",
            Str(view->url()));
  // The web view fills the whole notice window, whose design size is 940 by 580.
  EXPECT_EQ(QRect(0, 0, 940, 580), view->geometry());
}

// Every box of the launcher is drawn in its own look: the frame, the UI
// font, the launcher's buttons; the box grows to hold a long text.
TEST(LauncherMessageBoxTest, BoxesWearTheLaunchersLook) {
  ASSERT_TRUE(uikit::MessageBoxDialog::IsAvailable());
  const QString long_text = QStringLiteral(
      "即将进行客户端修复工作，修复前请确认游戏进程不在运行。\n"
      "修复过程可能耗时较长，中途退出会引起游戏无法正常运行，请耐心等待修复完成。\n"
      "点击【确定】进行修复。");
  // The number of labels also says how many of the three buttons must show. What a button means
  // depends on the set: btn_msg2 answers kCancel for OK and Cancel, but kNo for the three choices.
  struct Case {
    const char* what;
    QString text;
    uikit::MessageBoxButtons buttons;
    uikit::MessageBoxIcon icon;
    std::vector<std::string> labels;
    const char* icon_skin;  // null: no icon shown
    const char* pressed;
    uikit::MessageBoxResult answer;
  } cases[] = {
      {"OK and Cancel",
       long_text,
       uikit::MessageBoxButtons::kOkCancel,
       uikit::MessageBoxIcon::kWarning,
       {"确定", "取消"},
       "skin_msgbox_warning",
       "btn_msg2",
       uikit::MessageBoxResult::kCancel},
      {"OK alone",
       QStringLiteral("请输入有效的限速值(1-1000)!"),
       uikit::MessageBoxButtons::kOk,
       uikit::MessageBoxIcon::kError,
       {"确定"},
       "skin_msgbox_error",
       "btn_msg1",
       uikit::MessageBoxResult::kOk},
      {"three choices",
       QStringLiteral("短"),
       uikit::MessageBoxButtons::kYesNoCancel,
       uikit::MessageBoxIcon::kNone,
       {"是", "否", "取消"},
       nullptr,
       "btn_msg2",
       uikit::MessageBoxResult::kNo},
      {"closed",
       QStringLiteral("短"),
       uikit::MessageBoxButtons::kOkCancel,
       uikit::MessageBoxIcon::kInformation,
       {"确定", "取消"},
       "skin_msgbox_info",
       "btn_close",
       uikit::MessageBoxResult::kClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uikit::MessageBoxDialog box(
        {nullptr, QStringLiteral("客户端修复工具"), c.text, c.buttons, c.icon});
    // Run() blocks, so the checks are queued first and run from its event loop, with the box open.
    // The captured references stay valid because Run() returns before `box` and `c` go. The click
    // at the end is what lets Run() return.
    QTimer::singleShot(0, [&] {
      EXPECT_EQ("客户端修复工具", Str(box.FindChildByName("msgtitle")->text()));
      EXPECT_EQ(Str(c.text), Str(box.FindChildByName("msgtext")->text()));
      for (size_t i = 0; i < 3; ++i) {
        // The names count from 1: i = 0 is btn_msg1.
        uikit::Window* button = box.FindChildByName(QStringLiteral("btn_msg%1").arg(i + 1));
        ASSERT_TRUE(button);
        // The box holds all three buttons whatever the set and hides the spare ones: with one
        // label, btn_msg2 and btn_msg3 must be found but not shown.
        EXPECT_EQ(i < c.labels.size(), button->IsShown()) << i;
        if (i < c.labels.size()) {
          EXPECT_EQ(c.labels[i], Str(button->text()));
          EXPECT_EQ("skin_btn_default", Str(button->skin_name()));
        }
      }
      uikit::Window* icon = box.FindChildByName("msgicon");
      EXPECT_EQ(c.icon_skin != nullptr, icon->IsShown());
      if (c.icon_skin) {
        EXPECT_EQ(c.icon_skin, Str(icon->skin_name()));
      }
      // The text fits: its box is as tall as the wrapped text.
      uikit::Window* text = box.FindChildByName("msgtext");
      // The height of 100000 is far more than the text can fill, so only the width limits it and
      // the result is the height of the text once wrapped.
      const QRect needed =
          QFontMetrics(text->CurrentFont())
              .boundingRect(QRect(0, 0, text->width(), 100000), Qt::TextWordWrap, c.text);
      EXPECT_GE(text->height(), needed.height());
      Click(box.FindChildByName(QString::fromLatin1(c.pressed)));
    });
    EXPECT_EQ(c.answer, box.Run());
  }
}

// Enter takes the first button, the default; Esc the box's way out, where
// it has one.
TEST(LauncherMessageBoxTest, EnterAnswersTheDefaultEscTheWayOut) {
  using Buttons = uikit::MessageBoxButtons;
  using Result = uikit::MessageBoxResult;
  // Return and the keypad's Enter are separate keys in Qt, hence a row for each. With OK alone the
  // single button is also the way out, so Esc answers kOk; Yes and No offer no way out, so Esc
  // must do nothing.
  struct Case {
    Buttons buttons;
    Qt::Key key;
    Result answer;  // kClosed: the key does nothing, the box stays open
  } cases[] = {
      {Buttons::kOkCancel, Qt::Key_Return, Result::kOk},
      {Buttons::kOkCancel, Qt::Key_Enter, Result::kOk},
      {Buttons::kOkCancel, Qt::Key_Escape, Result::kCancel},
      {Buttons::kOk, Qt::Key_Escape, Result::kOk},
      {Buttons::kYesNoCancel, Qt::Key_Return, Result::kYes},
      {Buttons::kYesNoCancel, Qt::Key_Escape, Result::kCancel},
      {Buttons::kYesNo, Qt::Key_Escape, Result::kClosed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.buttons) << " key " << c.key);
    uikit::MessageBoxDialog box(
        {nullptr, QStringLiteral("提示"), QStringLiteral("确定吗？"), c.buttons});
    QTimer::singleShot(0, [&] {
      QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
      // sendEvent() delivers the key before it returns, so is_ended() below already shows its
      // effect.
      QApplication::sendEvent(&box, &press);
      // Here the key must have left the box open. Something still has to end it or Run() would
      // wait on, and the close button gives the kClosed that this row expects.
      if (c.answer == Result::kClosed) {
        EXPECT_FALSE(box.is_ended());
        Click(box.FindChildByName("btn_close"));
      }
    });
    EXPECT_EQ(c.answer, box.Run());
  }
}

TEST(LauncherMessageBoxTest, TheLaunchersBoxesAreTheToolkitsWhileItIsUp) {
  std::vector<uikit::MessageBoxRequest> asked;
  // The hook answers in place of a box, so no window opens and nothing has to be clicked. It keeps
  // a copy of each request for the checks below.
  uikit::SetMessageBoxHookForTesting([&](const uikit::MessageBoxRequest& r) {
    asked.push_back(r);
    return uikit::MessageBoxResult::kCancel;
  });
  // This is the call without the uikit namespace, with its own enums and UTF-16 texts. It has to
  // reach the toolkit's hook with each field carried over, and bring the hook's answer back in its
  // own type.
  EXPECT_EQ(MessageBoxResult::kCancel,
            ShowMessageBox({nullptr, u"客户端修复工具", u"点击【确定】进行修复。",
                            MessageBoxButtons::kOkCancel, MessageBoxIcon::kWarning}));
  // The hook refers to the local `asked`, so it is removed before the test can end; left in place
  // it would write to a dead vector.
  uikit::SetMessageBoxHookForTesting(nullptr);
  ASSERT_EQ(1u, asked.size());
  EXPECT_EQ("客户端修复工具", Str(asked[0].caption));
  EXPECT_EQ("点击【确定】进行修复。", Str(asked[0].text));
  EXPECT_EQ(uikit::MessageBoxButtons::kOkCancel, asked[0].buttons);
  EXPECT_EQ(uikit::MessageBoxIcon::kWarning, asked[0].icon);
}

// What a player sees: the frame's soft margin lets the desktop through, the
// picture inside is opaque, and texts are drawn over it.
TEST(MainWindowScreenshotTest, TranslucentMarginOpaquePictureAndText) {
  uikit::HostWindow window("LAYOUT:XML_MAINWND");
  ASSERT_TRUE(window.Create());
  window.show();
  const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
  // The points below are fixed for this size, 1279 and 767 being the last column and row, so a
  // wrong size stops the test before any pixel is read.
  ASSERT_EQ(QSize(1280, 768), shot.size());
  for (QPoint corner :
       {QPoint(0, 0), QPoint(1279, 0), QPoint(0, 767), QPoint(1279, 767), QPoint(640, 1)})
    EXPECT_LT(qAlpha(shot.pixel(corner)), 40) << corner.x() << "," << corner.y();
  // Two pixels further in than the top point above, and still within the 8 pixel margin: the
  // shadow must have begun by here.
  EXPECT_GT(qAlpha(shot.pixel(640, 3)), 0) << "a shadow, not nothing, near the frame";
  // Each point lies at least 20 pixels from the nearest edge, clear of the 8 pixel margin; the
  // last one is on the progress line.
  for (QPoint inside : {QPoint(640, 384), QPoint(20, 20), QPoint(1260, 748), QPoint(300, 700)})
    EXPECT_EQ(255, qAlpha(shot.pixel(inside))) << inside.x() << "," << inside.y();

  // The progress line: white text over the dark ground.
  uikit::Window* text = window.FindChildByName("prog_text");
  const QRect area(text->mapTo(&window, QPoint(0, 0)), text->size());
  text->SetText(QStringLiteral("正在下载游戏 12.5%"));
  const QImage with_text = window.grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
  // The same area is taken again without the text, so what differs between the two pictures is the
  // text alone, whatever the background shows.
  text->SetText(QString());
  const QImage without_text = window.grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
  int changed = 0, bright = 0;
  for (int y = 0; y < with_text.height(); ++y) {
    for (int x = 0; x < with_text.width(); ++x) {
      if (with_text.pixel(x, y) != without_text.pixel(x, y))
        ++changed;
      if (qGray(with_text.pixel(x, y)) > 200)
        ++bright;
    }
  }
  // The area has 600 by 20 = 12000 pixels. Both limits are a small part of that, which leaves room
  // for fonts that differ between machines.
  EXPECT_GT(changed, 100);
  EXPECT_GT(bright, 20) << "white text";
  // Centred: the middle column of the box has text, its far left has none.
  int left_changes = 0;
  // Centred text reaches the first 100 of the 600 columns only when it is wider than 400 pixels,
  // as (600 - 400) / 2 = 100. This short text is not, so any change here means it is aligned to
  // the left.
  for (int y = 0; y < with_text.height(); ++y) {
    for (int x = 0; x < 100; ++x)
      left_changes += with_text.pixel(x, y) != without_text.pixel(x, y);
  }
  EXPECT_EQ(0, left_changes);
}

}  // namespace
