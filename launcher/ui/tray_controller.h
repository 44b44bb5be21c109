// TrayController: the main window's icon in the notification area, its
// menu and balloons, and the download speed limit the menu switches. The
// window stays the icon's delegate: it reads the player's clicks and
// commands and carries them out, and tells the controller what changed.
//
//   TrayController tray(window);            // the window is the delegate
//   tray.Add(window->isHidden(), new_download_method);
//   tray.ToggleSpeedLimit();                // the menu item follows
//   task_mgr->SetSpeedLimit(tray.speed_limit());
//   tray.ShowSpeedLimitBalloon();
//
// The speed limit is kept even without an icon (before Add, after Remove).
//
// Thread: UI thread. Owned by the main window.
#ifndef LAUNCHER_UI_TRAY_CONTROLLER_H_
#define LAUNCHER_UI_TRAY_CONTROLLER_H_

#include <chrono>
#include <memory>

#include "uikit/tray_icon.h"

class TrayController {
 public:
  // Commands of the tray menu.
  enum Command {
    kTrayShowHide = 1,
    kTraySpeedLimit = 2,
    kTraySetSpeedLimit = 3,
    kTrayQuit = 4,
    kTrayNewDownloadMethod = 5,
  };

  // `delegate` (borrowed) gets the icon's clicks and commands.
  explicit TrayController(uikit::TrayIcon::Delegate* delegate);
  TrayController(const TrayController&) = delete;
  TrayController& operator=(const TrayController&) = delete;
  ~TrayController();

  // Makes the icon with its tip and menu, once; the show item names what
  // it would do to a window that is `window_hidden`.
  void Add(bool window_hidden, bool new_download_method);
  // Takes the icon away.
  void Remove();

  // The icon, or null.
  uikit::TrayIcon* icon() const { return icon_.get(); }
  // The desktop took the icon when it was made.
  bool icon_added() const { return icon_added_; }
  // Whether the icon can bring a hidden window back now.
  bool Usable() const;

  void UpdateShowItem(bool window_hidden);
  void UpdateDownloadMethodItem(bool new_download_method);

  // Whether `how` asks to show or hide the window: a click does; hosts
  // that report double clicks send a click first, and a double click
  // right after it is the same gesture.
  bool TakeToggleGesture(uikit::TrayIcon::Activation how);

  bool speed_limit_enabled() const { return speed_limit_enabled_; }
  int speed_limit_mb() const { return speed_limit_mb_; }
  // What the download gets: the limit in MB/s, 0 for none.
  int speed_limit() const { return speed_limit_enabled_ ? speed_limit_mb_ : 0; }
  // Switches the limit on or off; the menu item follows.
  void ToggleSpeedLimit();
  // The limit's new value; the menu item follows.
  void SetSpeedLimitValue(int mb);
  // Says in a balloon whether the limit is on, and its value.
  void ShowSpeedLimitBalloon();

 private:
  void UpdateSpeedLimitItem();

  uikit::TrayIcon::Delegate* const delegate_;
  std::unique_ptr<uikit::TrayIcon> icon_;
  bool icon_added_ = false;
  bool speed_limit_enabled_ = false;
  int speed_limit_mb_ = 5;
  // When a click last toggled the window.
  std::chrono::steady_clock::time_point last_click_toggle_;
};

#endif  // LAUNCHER_UI_TRAY_CONTROLLER_H_
