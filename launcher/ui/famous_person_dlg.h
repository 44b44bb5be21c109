// CFamousPersonDlg: the game site's hall of fame in a web view, run modally
// over the main window. The page closes it ("CloseWnd") or moves it
// ("DragWnd"); closing the window ends it too.
//
//   CFamousPersonDlg::Run(main_window);
//
// Thread: UI thread. Run() owns the dialog while it is open.
#ifndef LAUNCHER_UI_FAMOUS_PERSON_DLG_H_
#define LAUNCHER_UI_FAMOUS_PERSON_DLG_H_

#include "uikit/host_dialog.h"

class CFamousPersonDlg : public uikit::HostDialog {
 public:
  CFamousPersonDlg();

  // Runs the dialog over `owner` until it ends: kOk, or -1 when it could
  // not be built.
  static int Run(QWidget* owner);

 protected:
  // uikit::HostWindow:
  void OnInitDialog() override;
  void OnCloseRequested() override;
};

#endif  // LAUNCHER_UI_FAMOUS_PERSON_DLG_H_
