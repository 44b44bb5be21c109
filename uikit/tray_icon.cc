/*
 * Keeps the menu as plain data and tells the derived icon about each change through the two hooks.
 * Create makes the Qt icon unless a test factory is installed.
 */
#include "uikit/tray_icon.h"

#include <utility>

#include "uikit/qt_tray_icon.h"

namespace uikit {

namespace {

TrayIcon::Factory& TestFactory() {
  // Allocated on first use and never deleted, so it stays usable during static destruction.
  static auto* factory = new TrayIcon::Factory;
  return *factory;
}

}  // namespace

// static
std::unique_ptr<TrayIcon> TrayIcon::Create(Delegate* delegate) {
  if (TestFactory())
    return TestFactory()(delegate);
  return std::make_unique<QtTrayIcon>(delegate);
}

// static
TrayIcon::Factory TrayIcon::SetFactoryForTesting(Factory factory) {
  Factory previous = std::move(TestFactory());
  TestFactory() = std::move(factory);
  return previous;
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::SetMenu(std::vector<TrayMenuItem> items) {
  // The list is replaced before the hook runs, because the hook reads it through menu().
  menu_ = std::move(items);
  OnMenuReset();
}

void TrayIcon::SetMenuItemText(int id, const QString& text) {
  for (TrayMenuItem& item : menu_) {
    // Separators share id 0, so 0 must never match an item.
    if (item.id == id && id != 0) {
      item.text = text;
      OnMenuItemChanged(item);
    }
  }
}

void TrayIcon::SetMenuItemChecked(int id, bool checked) {
  for (TrayMenuItem& item : menu_) {
    if (item.id == id && id != 0) {
      item.checked = checked;
      OnMenuItemChanged(item);
    }
  }
}

// The pointer refers into menu_ and is valid until the next SetMenu.
const TrayMenuItem* TrayIcon::FindMenuItem(int id) const {
  for (const TrayMenuItem& item : menu_) {
    if (item.id == id && id != 0)
      return &item;
  }
  return nullptr;
}

}  // namespace uikit
