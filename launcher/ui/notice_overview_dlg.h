// CNoticeOverviewDlg: the notice window, a page of the game site's notices
// in a web view (webview_notice). Not modal: the main window opens it, keeps
// a weak reference (QPointer) and closes it on the next request; the page
// can close it ("CloseWnd") and so can the player.
//
//   QPointer<CNoticeOverviewDlg> notice = CNoticeOverviewDlg::Open(main_window);
//   ...
//   notice->Close();     // or the window closes itself
//
// Whichever way it ends, it tells the main window (application message
// kNoticeDialogClosed, once when it ends and once when it is destroyed) and
// deletes itself; the next request makes a new one.
//
// The first notice window of the process shows the game site's tip about
// text encodings instead of the notices when the player's locale is not
// UTF-8: game texts come in UTF-8 and look broken in any other encoding.
//
// Opened while a dialog of the main window runs (the hall of fame's page
// asks for it), it belongs to that dialog: above it, and not blocked by the
// dialog's modality, as a window of the main window would be.
//
// Thread: UI thread. Owned by its owner window (Qt parent) until it deletes
// itself.
#ifndef LAUNCHER_UI_NOTICE_OVERVIEW_DLG_H_
#define LAUNCHER_UI_NOTICE_OVERVIEW_DLG_H_

#include <optional>

#include "uikit/host_dialog.h"

class OpenMBWebView;

class CNoticeOverviewDlg : public uikit::HostDialog {
 public:
  CNoticeOverviewDlg();
  ~CNoticeOverviewDlg() override;

  // Makes a notice window owned by `owner` (the main window, or a dialog
  // of it the player is in), initialises it, centres it on its owner and
  // shows it in front, active. Null when its layout cannot be built. When
  // the owning dialog ends first, the main window takes the notice window
  // over.
  static CNoticeOverviewDlg* Open(uikit::HostWindow* owner);

  // Ends the window (as its close button would) and destroys it.
  void Close();

  OpenMBWebView* web_view() const;

  // Tests: whether the locale counts as UTF-8 (nothing: ask the system),
  // and a fresh process's first-notice flag.
  static void SetLocaleIsUtf8ForTesting(std::optional<bool> utf8);
  static void ResetFirstNoticeForTesting();

 protected:
  // uikit::HostWindow:
  void OnInitDialog() override;
  void OnCloseRequested() override;
  void OnDestroy() override;

  // QObject:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TellMainWindowClosed();
};

#endif  // LAUNCHER_UI_NOTICE_OVERVIEW_DLG_H_
