/*
 * Shows the main layout in a window that handles btn_close and btn_min itself and, when destroyed,
 * asks the message loop to quit.
 */
#include "launcher/ui/stand_in_main_wnd.h"

#include "base/logging.h"
#include "base/message_loop.h"
#include "uikit/window.h"

StandInMainWnd::StandInMainWnd() : uikit::HostWindow(QStringLiteral("LAYOUT:XML_MAINWND")) {
  SetAutoDelete(true);
}

bool StandInMainWnd::OnCommand(uikit::Window* sender) {
  if (sender->name() == u"btn_close") {
    close();
    return true;
  }
  if (sender->name() == u"btn_min") {
    Minimize();
    return true;
  }
  return false;
}

void StandInMainWnd::OnDestroy() {
  // Without a current loop there is nothing to quit.
  if (base::MessageLoop* loop = base::MessageLoop::current())
    loop->QuitWhenIdle();
}
