// QtTrayIcon: TrayIcon on Qt's QSystemTrayIcon with a QMenu. On X11 desktops
// Qt embeds the icon in the tray host (XEmbed) and shows the menu itself on
// the right button; desktops with a StatusNotifier host get the icon and
// menu over D-Bus. Without a display (offscreen) there is never a tray.
//
// Thread: UI thread. Owned through TrayIcon::Create.
#ifndef UIKIT_QT_TRAY_ICON_H_
#define UIKIT_QT_TRAY_ICON_H_

#include <map>
#include <memory>

#include <QObject>
#include <QSystemTrayIcon>

#include "uikit/tray_icon.h"

class QAction;
class QMenu;

namespace uikit {

class QtTrayIcon : public TrayIcon {
 public:
  explicit QtTrayIcon(Delegate* delegate);
  ~QtTrayIcon() override;

  // TrayIcon:
  bool Add(const QIcon& icon, const QString& tip) override;
  bool IsInTray() const override;
  void ShowBalloon(const QString& title, const QString& text) override;

  // Where the tray host placed the icon (empty while it is in no tray).
  QRect geometry() const { return icon_.geometry(); }
  QMenu* menu_widget() const { return menu_.get(); }

 protected:
  void OnMenuReset() override;
  void OnMenuItemChanged(const TrayMenuItem& item) override;

 private:
  Delegate* const delegate_;
  // Queued calls to the delegate are dropped once this object is gone.
  QObject context_;
  QSystemTrayIcon icon_;
  std::unique_ptr<QMenu> menu_;
  std::map<int, QAction*> actions_;  // Owned by menu_.
};

}  // namespace uikit

#endif  // UIKIT_QT_TRAY_ICON_H_
