/*
 * Runs the hall-of-fame layout as a modal dialog at the main window's scale and turns a close
 * request into an end with kOk.
 */
#include "launcher/ui/famous_person_dlg.h"

#include <memory>

#include "launcher/ui/main_dlg.h"

CFamousPersonDlg::CFamousPersonDlg()
    : uikit::HostDialog(QStringLiteral("LAYOUT:XML_FAMOUS_PERSON_WWND")) {}

// static
int CFamousPersonDlg::Run(QWidget* owner) {
  return RunAndDelete(std::make_unique<CFamousPersonDlg>(), owner);
}

void CFamousPersonDlg::OnInitDialog() {
  ApplyInitialScale(CMainDlg::auto_scale());
}

void CFamousPersonDlg::OnCloseRequested() {
  EndDialog(kOk);
}
