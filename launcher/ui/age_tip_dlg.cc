/*
 * Builds the age tip from its layout, gives it the main window's scale at init, and ends it with
 * kOk on btn_close; other commands are reported as unhandled.
 */
#include "launcher/ui/age_tip_dlg.h"

#include <memory>

#include "launcher/ui/main_dlg.h"

CAgeTipDlg::CAgeTipDlg() : uikit::HostDialog(QStringLiteral("LAYOUT:XML_AGE_TIPWND")) {}

// static
int CAgeTipDlg::Run(QWidget* owner) {
  return RunAndDelete(std::make_unique<CAgeTipDlg>(), owner);
}

void CAgeTipDlg::OnInitDialog() {
  ApplyInitialScale(CMainDlg::auto_scale());
}

bool CAgeTipDlg::OnCommand(uikit::Window* sender) {
  if (sender->name() != u"btn_close")
    return false;
  EndDialog(kOk);
  return true;
}
