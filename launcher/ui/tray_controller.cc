/*
 * Keeps the tray icon, its menu and the download limit in step. The limit lives in plain fields
 * that change with or without an icon; Add builds the menu from them, and later changes are pushed
 * to the icon if there is one. Clicks and commands go to the delegate, which calls back here to
 * change the state.
 */
#include "launcher/ui/tray_controller.h"

#include <QApplication>
#include <QString>

#include "uikit/application.h"

namespace {

// The tray icon's tip, and the texts of its menu and balloons.
constexpr char16_t kTrayTip[] = u"Sunfold引擎安装器";
constexpr int kLongestTrayTip = 128;
constexpr char16_t kTrayHideWindow[] = u"隐藏主窗口(&S)";
constexpr char16_t kTrayShowWindow[] = u"显示主窗口(&S)";
constexpr char16_t kSpeedLimitItem[] = u"下载限速 (%1MB/s)";
constexpr char16_t kNewDownloadMethodItem[] = u"使用新下载方式";
constexpr char16_t kSetSpeedLimitItem[] = u"设置限速值...";
constexpr char16_t kQuitItem[] = u"退出程序(&X)";
constexpr char16_t kBalloonTitle[] = u"下载限速";
constexpr char16_t kBalloonEnabled[] = u"已启用下载限速：%1MB/s";
constexpr char16_t kBalloonDisabled[] = u"已禁用下载限速";
constexpr int kLongestBalloonText = 256;

QString U(const char16_t* text) {
  return QString::fromUtf16(text);
}

// The text names what the item will do, not the present state: a hidden window gets the "show"
// text.
QString ShowItemText(bool window_hidden) {
  return U(window_hidden ? kTrayShowWindow : kTrayHideWindow);
}

}  // namespace

TrayController::TrayController(uikit::TrayIcon::Delegate* delegate) : delegate_(delegate) {}

TrayController::~TrayController() = default;

void TrayController::Add(bool window_hidden, bool new_download_method) {
  // A second call changes nothing, not even the texts and check marks; the Update methods do that.
  // After Remove a new icon can be made.
  if (icon_)
    return;
  icon_ = uikit::TrayIcon::Create(delegate_);
  icon_added_ = icon_->Add(uikit::Application::Get()->LoadIcon(QStringLiteral("ICON_LOGO")),
                           U(kTrayTip).left(kLongestTrayTip));
  // The limit's item is built from the kept fields, so a limit switched on before Add appears
  // checked, with its value: 5 gives "下载限速 (5MB/s)".
  icon_->SetMenu({
      {kTrayShowHide, ShowItemText(window_hidden)},
      {},
      {kTraySpeedLimit, U(kSpeedLimitItem).arg(speed_limit_mb_), true, speed_limit_enabled_},
      {kTrayNewDownloadMethod, U(kNewDownloadMethodItem), true, new_download_method},
      {kTraySetSpeedLimit, U(kSetSpeedLimitItem)},
      {},
      {kTrayQuit, U(kQuitItem)},
  });
}

void TrayController::Remove() {
  icon_.reset();
}

bool TrayController::Usable() const {
  // Asks the icon each time, unlike icon_added_, which keeps the answer from Add.
  return icon_ && icon_->IsInTray();
}

void TrayController::UpdateShowItem(bool window_hidden) {
  if (icon_)
    icon_->SetMenuItemText(kTrayShowHide, ShowItemText(window_hidden));
}

void TrayController::UpdateDownloadMethodItem(bool new_download_method) {
  if (icon_)
    icon_->SetMenuItemChecked(kTrayNewDownloadMethod, new_download_method);
}

bool TrayController::TakeToggleGesture(uikit::TrayIcon::Activation how) {
  using Activation = uikit::TrayIcon::Activation;
  const auto now = std::chrono::steady_clock::now();
  if (how == Activation::kClick) {
    // Hosts that never report a double click: the single click toggles.
    last_click_toggle_ = now;
    return true;
  }
  if (how == Activation::kDoubleClick) {
    const auto same_gesture = std::chrono::milliseconds(QApplication::doubleClickInterval());
    // With an interval of 400 ms, a double click 200 ms after a click is refused, as the click has
    // already toggled and a second toggle would undo it. One without a recent click toggles by
    // itself.
    return now - last_click_toggle_ > same_gesture;
  }
  // The menu (right button) is shown by the tray icon itself.
  return false;
}

void TrayController::ToggleSpeedLimit() {
  speed_limit_enabled_ = !speed_limit_enabled_;
  UpdateSpeedLimitItem();
}

void TrayController::SetSpeedLimitValue(int mb) {
  // Sets the number only: a limit that is off stays off, and speed_limit() still gives 0.
  speed_limit_mb_ = mb;
  UpdateSpeedLimitItem();
}

void TrayController::ShowSpeedLimitBalloon() {
  const QString text =
      speed_limit_enabled_ ? U(kBalloonEnabled).arg(speed_limit_mb_) : U(kBalloonDisabled);
  if (icon_)
    icon_->ShowBalloon(U(kBalloonTitle), text.left(kLongestBalloonText));
}

void TrayController::UpdateSpeedLimitItem() {
  if (!icon_)
    return;
  // Text and check mark are both rewritten from the fields, so callers must change the field
  // first.
  icon_->SetMenuItemText(kTraySpeedLimit, U(kSpeedLimitItem).arg(speed_limit_mb_));
  icon_->SetMenuItemChecked(kTraySpeedLimit, speed_limit_enabled_);
}
