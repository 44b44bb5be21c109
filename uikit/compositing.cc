#include "uikit/compositing.h"

#include <cstdlib>
#include <string>

#include <QGuiApplication>

#if defined(UIKIT_HAVE_XCB)
#include <xcb/xcb.h>
#endif

namespace uikit {

bool WindowSystemComposites() {
  if (QGuiApplication::platformName() != u"xcb")
    return true;
#if defined(UIKIT_HAVE_XCB)
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection)
    return true;
  // The screen of the display the program was started on (":1.0").
  int screen = 0;
  char* host = nullptr;
  int display = 0;
  if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
    screen = 0;
  std::free(host);
  const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str()),
      nullptr);
  if (!atom)
    return true;
  xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
      connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
  const bool composited = owner && owner->owner != XCB_NONE;
  std::free(owner);
  std::free(atom);
  return composited;
#else
  // No way to ask: cutting a window to its shape looks right on every
  // desktop, while a translucent margin looks right only on some.
  return false;
#endif
}

}  // namespace uikit
