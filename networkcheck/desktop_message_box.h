// The diagnostics tool's message boxes. The tool links no window toolkit, so
// on a desktop the desktop's own dialog program shows the box: zenity
// (GNOME and most others) or kdialog (KDE), found on PATH, started with an
// argument vector (never a shell) and waited for until the player closes
// it. Without a display, or with neither program, the box is the one line on
// standard error that every box of a run without a display prints.
//
//   SetMessageBoxImplementation(&networkcheck::ShowDesktopMessageBox);
//
// Main thread.
#ifndef NETWORKCHECK_DESKTOP_MESSAGE_BOX_H_
#define NETWORKCHECK_DESKTOP_MESSAGE_BOX_H_

#include <string>
#include <vector>

#include "system/message_box.h"

namespace networkcheck {

MessageBoxResult ShowDesktopMessageBox(const MessageBoxRequest& request);

// The dialog program's command line for `request`; empty when no display or
// no dialog program is there. `zenity` and `kdialog` are the programs' paths
// (empty when missing).
std::vector<std::string> DesktopMessageBoxCommand(const MessageBoxRequest& request,
                                                  bool have_display,
                                                  const std::string& zenity,
                                                  const std::string& kdialog);

}  // namespace networkcheck

#endif  // NETWORKCHECK_DESKTOP_MESSAGE_BOX_H_
