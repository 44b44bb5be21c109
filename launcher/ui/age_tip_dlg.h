// CAgeTipDlg: the age-rating tip, a picture over the whole window with a
// close button, run modally over the main window.
//
//   CAgeTipDlg::Run(main_window);
//
// Thread: UI thread. Run() owns the dialog while it is open.
#ifndef LAUNCHER_UI_AGE_TIP_DLG_H_
#define LAUNCHER_UI_AGE_TIP_DLG_H_

#include "uikit/host_dialog.h"

class CAgeTipDlg : public uikit::HostDialog {
 public:
  CAgeTipDlg();

  // Runs the dialog over `owner` until it is closed; its result (kOk from
  // the close button), or -1 when it could not be built.
  static int Run(QWidget* owner);

 protected:
  // uikit::HostWindow:
  void OnInitDialog() override;
  bool OnCommand(uikit::Window* sender) override;
};

#endif  // LAUNCHER_UI_AGE_TIP_DLG_H_
