// TrayIcon: a program's icon in the desktop's notification area, with a
// menu of commands, a tip and balloon messages. The window that owns the
// icon reads the player's clicks and chosen commands through its Delegate.
//
//   tray_ = uikit::TrayIcon::Create(this);
//   bool added = tray_->Add(app->LoadIcon("ICON_LOGO"), tip);
//   tray_->SetMenu({{1, u"隐藏主窗口(&S)"_s}, {}, {4, u"退出程序(&X)"_s}});
//
// The menu is kept here as a list of items; the platform's icon shows it
// when the player asks for it (right button). Tests install a factory that
// records instead of showing (SetFactoryForTesting).
//
// Thread: UI thread. Owned by its window; the delegate outlives it.
#ifndef UIKIT_TRAY_ICON_H_
#define UIKIT_TRAY_ICON_H_

#include <functional>
#include <memory>
#include <vector>

#include <QIcon>
#include <QString>

namespace uikit {

struct TrayMenuItem {
  int id = 0;  // 0: a separator
  QString text;
  bool checkable = false;
  bool checked = false;
};

class TrayIcon {
 public:
  // How the player touched the icon. Hosts differ: some report a single
  // click only, others a click followed by a double click.
  enum class Activation { kClick, kDoubleClick, kContextMenu, kMiddleClick };

  class Delegate {
   public:
    virtual void OnTrayActivated(Activation how) {}
    // A menu item was chosen (its id). Called from the event loop after the
    // menu has closed, never from inside it.
    virtual void OnTrayCommand(int id) {}

   protected:
    virtual ~Delegate() = default;
  };

  using Factory = std::function<std::unique_ptr<TrayIcon>(Delegate* delegate)>;

  // The platform's tray icon (QSystemTrayIcon), or what the test factory
  // makes.
  static std::unique_ptr<TrayIcon> Create(Delegate* delegate);
  // Installs `factory` (empty: the platform's); returns the previous one.
  static Factory SetFactoryForTesting(Factory factory);

  virtual ~TrayIcon();

  // Shows the icon with its tip. False when the desktop has no tray host
  // (nothing shows; the icon is kept and appears if a host starts later).
  virtual bool Add(const QIcon& icon, const QString& tip) = 0;
  // Whether the icon is in a tray now: tray hosts may end and start.
  virtual bool IsInTray() const = 0;
  // A balloon with the information icon.
  virtual void ShowBalloon(const QString& title, const QString& text) = 0;

  void SetMenu(std::vector<TrayMenuItem> items);
  void SetMenuItemText(int id, const QString& text);
  void SetMenuItemChecked(int id, bool checked);
  const std::vector<TrayMenuItem>& menu() const { return menu_; }
  // The item of `id`, or null.
  const TrayMenuItem* FindMenuItem(int id) const;

 protected:
  // The whole menu was replaced, or one item changed.
  virtual void OnMenuReset() {}
  virtual void OnMenuItemChanged(const TrayMenuItem& item) {}

 private:
  std::vector<TrayMenuItem> menu_;
};

}  // namespace uikit

#endif  // UIKIT_TRAY_ICON_H_
