/*
 * Each function converts the name from Latin-1, looks the control up as a plain uikit::Window and
 * passes the value on only when the lookup returned one.
 */
#include "launcher/ui/named_controls.h"

#include <QString>

#include "uikit/host_window.h"

void SetControlText(const uikit::HostWindow& window, const char* name, const std::string& text) {
  if (uikit::Window* w = window.FindChildByName2<uikit::Window>(QString::fromLatin1(name)))
    w->SetText(QString::fromStdString(text));
}

void SetControlShown(const uikit::HostWindow& window, const char* name, bool shown) {
  if (uikit::Window* w = window.FindChildByName2<uikit::Window>(QString::fromLatin1(name)))
    w->SetShown(shown);
}
