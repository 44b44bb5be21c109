/*
 * Creates a notice window, decides once per process whether it starts on the text encoding tip,
 * and keeps it alive when the dialog owning it goes away. Open() creates, initialises, places and
 * shows the window, and watches its owner only if that owner has a root owner above it. From then
 * on eventFilter() waits for the owner to hide and moves the window to the root. A close request
 * and the destruction both end in TellMainWindowClosed().
 */
#include "launcher/ui/notice_overview_dlg.h"

#include <QEvent>

#include "launcher/ui/link_button_table.h"
#include "launcher/ui/main_dlg.h"
#include "launcher/ui/open_mb_web_view.h"
#include "platform/deployment.h"
#include "platform/system_info.h"

namespace {

constexpr char kCodeTipPage[] = "/h5/qv3/common/client_code_tip/";

bool g_first_notice_done = false;
std::optional<bool> g_locale_is_utf8_for_testing;

// An override that is set wins, even when it is false; the system is asked only for the fallback
// value.
bool LocaleIsUtf8() {
  return g_locale_is_utf8_for_testing.value_or(platform::IsUserLocaleUtf8());
}

}  // namespace

CNoticeOverviewDlg::CNoticeOverviewDlg()
    : uikit::HostDialog(QStringLiteral("LAYOUT:XML_NOTICE_WWND")) {
  SetAutoDelete(true);
}

CNoticeOverviewDlg::~CNoticeOverviewDlg() = default;

// static
CNoticeOverviewDlg* CNoticeOverviewDlg::Open(uikit::HostWindow* owner) {
  auto* dialog = new CNoticeOverviewDlg;
  if (!dialog->Create(owner)) {
    delete dialog;
    return nullptr;
  }
  dialog->InitDialog();
  dialog->CenterWindow(owner);
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
  if (owner->RootOwner() != owner)
    owner->installEventFilter(dialog);
  return dialog;
}

bool CNoticeOverviewDlg::eventFilter(QObject* watched, QEvent* event) {
  // The dialog that owns the window ended: the main window takes it over,
  // and it stays where the player sees it.
  if (event->type() == QEvent::Hide && watched == parent() && !is_destroyed()) {
    // The position is read first because setParent() hides a widget and resets its place. Passing
    // windowFlags() keeps it a window of its own instead of a child drawn inside the new parent,
    // and move() and show() then undo the rest.
    auto* owner = static_cast<uikit::HostWindow*>(parent());
    owner->removeEventFilter(this);
    const QPoint at = pos();
    setParent(owner->RootOwner(), windowFlags());
    move(at);
    show();
    raise();
  }
  return uikit::HostDialog::eventFilter(watched, event);
}

void CNoticeOverviewDlg::Close() {
  EndDialog(kCancel);
  DestroyWindow();
}

OpenMBWebView* CNoticeOverviewDlg::web_view() const {
  return FindChildByName2<OpenMBWebView>(QStringLiteral("webview_notice"));
}

// static
void CNoticeOverviewDlg::SetLocaleIsUtf8ForTesting(std::optional<bool> utf8) {
  g_locale_is_utf8_for_testing = utf8;
}

// static
void CNoticeOverviewDlg::ResetFirstNoticeForTesting() {
  g_first_notice_done = false;
}

void CNoticeOverviewDlg::OnInitDialog() {
  ApplyInitialScale(CMainDlg::auto_scale());
  if (g_first_notice_done)
    return;
  // Set before the locale is looked at, so a first window under UTF-8 uses up the turn as well.
  g_first_notice_done = true;
  if (LocaleIsUtf8())
    return;
  if (OpenMBWebView* view = web_view()) {
    view->SetAttribute(
        QStringLiteral("url"),
        QString::fromStdString(JoinSitePath(platform::GetDeployment().game_site, kCodeTipPage)));
  }
}

// A direct call of Close() does not pass here and leaves the message to OnDestroy().
void CNoticeOverviewDlg::OnCloseRequested() {
  TellMainWindowClosed();
  Close();
}

void CNoticeOverviewDlg::OnDestroy() {
  TellMainWindowClosed();
}

void CNoticeOverviewDlg::TellMainWindowClosed() {
  uikit::HostWindow* main_window = RootOwner();
  // A window without an owner is its own root, and there is nobody else to tell.
  if (main_window != this)
    main_window->PostAppMessage(CMainDlg::kNoticeDialogClosed);
}
