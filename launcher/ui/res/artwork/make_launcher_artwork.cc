// Draws every picture of the launcher's UI resources: the main window's
// background and frame, the buttons with their states side by side, panels,
// badges, dialog frames and icons, and the application icon. Every picture
// is drawn twice: at scale 100 ("IMG_X.png") and at scale 200
// ("IMG_X_200.png", twice the pixels, for windows shown at scale 200); the
// main background has its own large picture, IMG_MAIN_QV_BG2. The start
// buttons carry no words: the button draws the text it is given. The
// pictures in ../png and ../icon are this program's output and are
// committed with it; run it again after a change:
//
//   ninja -C build launcher_ui_artwork
//   build/tools/launcher_ui_artwork launcher/ui/res
//
// Output is the same on every run (fixed random seeds). Text needs the fonts
// "WenQuanYi Micro Hei" and "DejaVu Serif" (fonts-wqy-microhei,
// fonts-dejavu-core).
//
// The files beside this one draw the pictures by what they show: the main
// window's background (main_background, landscape), the word mark and the
// icon (logo_and_icons), buttons (buttons), panels and badges
// (panels_and_badges), the floating panel (floating_panel) and the dialogs
// (dialog_pictures), all with the kit in artwork_kit.

#include <cstdio>
#include <cstdlib>

#include <QFontDatabase>
#include <QGuiApplication>

#include "launcher/ui/res/artwork/artwork_kit.h"
#include "launcher/ui/res/artwork/buttons.h"
#include "launcher/ui/res/artwork/dialog_pictures.h"
#include "launcher/ui/res/artwork/floating_panel.h"
#include "launcher/ui/res/artwork/logo_and_icons.h"
#include "launcher/ui/res/artwork/main_background.h"
#include "launcher/ui/res/artwork/panels_and_badges.h"

namespace artwork {
namespace {

// One pass: every picture at the scale PassScale() stands for.
void DrawPictures() {
  SavePng(MainPicture(1, DrawBorder), "IMG_MAIN_BG_BORDER");
  if (PassScale() == 1) {
    // The background is large enough to have names of its own per scale.
    SavePng(MainPicture(1, DrawMainArt), "IMG_MAIN_QV_BG");
    SavePng(MainPicture(2, DrawMainArt), "IMG_MAIN_QV_BG2");
  }

  LinkButton("IMG_BTN_MAIN_PAGE", QStringLiteral("官方网站"));
  LinkButton("IMG_BTN_SHOP", QStringLiteral("周边商城"));
  LinkButton("IMG_BTN_GUIDE", QStringLiteral("新手指引"));
  LinkButton("IMG_BTN_GONGLUE", QStringLiteral("游戏攻略"));
  LinkButton("IMG_BTN_FORUM", QStringLiteral("玩家论坛"));
  LinkButton("IMG_BTN_PATCH", QStringLiteral("补丁下载"));
  LinkButton("IMG_BTN_MONEY", QStringLiteral("充值中心"));
  LinkButton("IMG_BTN_WALLPAPER", QStringLiteral("精美壁纸"));
  FamousButton();
  SystemButton("IMG_MAIN_SYS_BTN_MINIMIZE", false);
  SystemButton("IMG_MAIN_SYS_BTN_CLOSE", true);

  SocialButton("IMG_BTN_WEIBO", QStringLiteral("微"), QColor(214, 52, 52),
               QStringLiteral("官方微博"));
  SocialButton("IMG_BTN_WEIXIN", QStringLiteral("信"), QColor(40, 168, 82),
               QStringLiteral("官方微信"));
  SocialButton("IMG_BTN_CUSTOMSERVICE", QStringLiteral("客"), QColor(46, 128, 206),
               QStringLiteral("在线客服"));
  CodePicture("IMG_WEIBO", QColor(214, 52, 52), QStringLiteral("微"), 7);
  CodePicture("IMG_WEIXIN", QColor(40, 168, 82), QStringLiteral("信"), 13);
  TileButton("IMG_BTN_FEEDBACK", QStringLiteral("问题反馈"), false);
  TileButton("IMG_BTN_FAQ", QStringLiteral("常见问题"), true);
  AgeBadge();

  // Deep enough for white text in every state.
  const BigButtonStyle gold{QColor(240, 172, 60), QColor(186, 98, 16), QColor(110, 58, 8)};
  const BigButtonStyle blue{QColor(96, 168, 222), QColor(30, 92, 160), QColor(14, 46, 84)};
  const BigButtonStyle green{QColor(118, 196, 96), QColor(40, 124, 50), QColor(18, 62, 22)};
  const BigButtonStyle slate{QColor(62, 78, 120), QColor(26, 36, 64), kGold};
  // Wordless: the buttons draw the text the window gives them.
  BigButton("IMG_INSTALL_BTN", gold);
  BigButton("IMG_REPAIRER_BTN", blue);
  BigButton("IMG_INSTALL_DOWNLOAD_BTN", green);
  BigButton("IMG_DEFAULT_BTN", slate, 100, 30);
  BigButton("IMG_START_BTN_QV2", blue);
  BigButton("IMG_START_BTN_QV3", gold);

  TaskPanel("IMG_TASK_TIP", kGold);
  TaskPanel("IMG_TASK_REPAIR_TIP", QColor(111, 179, 217));
  SmallRoundButton("IMG_BTN_TASK_CLOSE", true);
  SmallRoundButton("IMG_BTN_TASK_DETAIL", false);
  ProgressBars();
  AgeTipPicture();
  Icons();
  FloatingPanelPictures();
  DialogFrame();
  MessageBoxIcons();
}

}  // namespace
}  // namespace artwork

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <launcher/ui/res>\n", argv[0]);
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  for (const char* family : {artwork::kCjkFamily, artwork::kSerifFamily}) {
    if (!QFontDatabase::families().contains(QString::fromUtf8(family))) {
      std::fprintf(stderr, "font \"%s\" is not installed\n", family);
      return 1;
    }
  }
  const QString out_dir = QString::fromLocal8Bit(argv[1]);
  for (int scale : {1, 2}) {
    artwork::BeginPass(out_dir, scale);
    artwork::DrawPictures();
  }
  return 0;
}
