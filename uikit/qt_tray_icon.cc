/*
 * Mirrors the base class's list of menu items in a QMenu on a QSystemTrayIcon, and passes clicks
 * and chosen commands to the delegate. The list holds the state: OnMenuReset rebuilds every action
 * from it, and OnMenuItemChanged then finds a single action through the id map. Clicks reach the
 * delegate directly, commands only by way of the event loop.
 */
#include "uikit/qt_tray_icon.h"

#include <QAction>
#include <QMenu>

#include "base/logging.h"
#include "uikit/application.h"

namespace uikit {

namespace {

TrayIcon::Activation FromQt(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::DoubleClick:
      return TrayIcon::Activation::kDoubleClick;
    case QSystemTrayIcon::Context:
      return TrayIcon::Activation::kContextMenu;
    case QSystemTrayIcon::MiddleClick:
      return TrayIcon::Activation::kMiddleClick;
    // A plain trigger and an unknown reason both leave the switch and count as a click.
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::Unknown:
      break;
  }
  return TrayIcon::Activation::kClick;
}

}  // namespace

QtTrayIcon::QtTrayIcon(Delegate* delegate) : delegate_(delegate), menu_(std::make_unique<QMenu>()) {
  QObject::connect(&icon_, &QSystemTrayIcon::activated, &context_,
                   [this](QSystemTrayIcon::ActivationReason reason) {
                     if (delegate_)
                       delegate_->OnTrayActivated(FromQt(reason));
                   });
  icon_.setContextMenu(menu_.get());
}

// Members are destroyed in reverse order of declaration, so menu_ goes before icon_. The icon
// therefore lets go of the menu while both still exist.
QtTrayIcon::~QtTrayIcon() {
  icon_.hide();
  icon_.setContextMenu(nullptr);
}

bool QtTrayIcon::Add(const QIcon& icon, const QString& tip) {
  icon_.setIcon(icon);
  icon_.setToolTip(tip);
  // Without a display the icon and tip are stored but show() is never called, and no warning is
  // logged.
  if (Application::IsHeadless())
    return false;
  icon_.show();
  const bool in_tray = IsInTray();
  if (!in_tray)
    LOG(WARNING) << "the desktop has no notification area: no tray icon";
  return in_tray;
}

bool QtTrayIcon::IsInTray() const {
  return icon_.isVisible() && !Application::IsHeadless() &&
         QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::ShowBalloon(const QString& title, const QString& text) {
  icon_.showMessage(title, text, QSystemTrayIcon::Information);
}

void QtTrayIcon::OnMenuReset() {
  // Clearing the menu deletes the actions it owns, which leaves the pointers in actions_ dangling
  // until the map is emptied too.
  menu_->clear();
  actions_.clear();
  for (const TrayMenuItem& item : menu()) {
    if (item.id == 0) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(item.text);
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
    // The handler captures a copy of the id, because `item` refers into a list that the next
    // SetMenu replaces.
    const int id = item.id;
    QObject::connect(action, &QAction::triggered, &context_, [this, id, action] {
      // Qt flips a checkable item on its own; the mark shows the window's
      // state, which the command sets.
      if (const TrayMenuItem* current = FindMenuItem(id))
        action->setChecked(current->checked);
      // The command may open a dialog or end the window: not from inside
      // the menu's own event handling.
      QMetaObject::invokeMethod(
          &context_,
          [this, id] {
            if (delegate_)
              delegate_->OnTrayCommand(id);
          },
          Qt::QueuedConnection);
    });
    actions_[id] = action;
  }
}

void QtTrayIcon::OnMenuItemChanged(const TrayMenuItem& item) {
  auto it = actions_.find(item.id);
  if (it == actions_.end())
    return;
  it->second->setText(item.text);
  it->second->setChecked(item.checked);
}

}  // namespace uikit
