// StandInMainWnd: the launcher's main window until the full main window
// (CMainDlg, with the download logic) takes its place in StartLauncherUi. It
// is built from the main layout and shows it; its minimise and close buttons
// work, and closing it ends the launcher.
//
// Thread: UI thread. Deletes itself once destroyed.
#ifndef LAUNCHER_UI_STAND_IN_MAIN_WND_H_
#define LAUNCHER_UI_STAND_IN_MAIN_WND_H_

#include "uikit/host_window.h"

class StandInMainWnd : public uikit::HostWindow {
 public:
  StandInMainWnd();

 protected:
  bool OnCommand(uikit::Window* sender) override;
  // Ends the UI loop once the work already queued is done.
  void OnDestroy() override;
};

#endif  // LAUNCHER_UI_STAND_IN_MAIN_WND_H_
