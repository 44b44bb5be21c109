/*
 * Picks one of two page addresses by the control's scale and answers the requests the page sends.
 * SetAttribute() stores both addresses but loads only "url"; OnScaleChanged() makes the choice
 * between them. OnQuery() acts on the host window mostly by posting, so the work happens after the
 * page's call has returned.
 */
#include "launcher/ui/open_mb_web_view.h"

#include "base/logging.h"
#include "launcher/ui/main_dlg.h"
#include "system/misc_utils.h"
#include "uikit/host_window.h"

namespace {
bool g_high_resolution = false;
}  // namespace

OpenMBWebView::OpenMBWebView(QWidget* parent) : uikit::WebView(parent) {}

std::vector<std::string_view> OpenMBWebView::ClassChain() const {
  auto chain = uikit::WebView::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

bool OpenMBWebView::SetAttribute(const QString& name, const QString& value, bool loading) {
  if (name == u"url") {
    url_ = value;
    LoadUrl(value);
    return true;
  }
  // Stored only: it is first considered at the next change of scale.
  if (name == u"highUrl") {
    high_url_ = value;
    return true;
  }
  return uikit::WebView::SetAttribute(name, value, loading);
}

// static
bool OpenMBWebView::is_high_resolution() {
  return g_high_resolution;
}

void OpenMBWebView::OnScaleChanged(int scale) {
  uikit::WebView::OnScaleChanged(scale);
  g_high_resolution = scale > 100;
  // A scale of exactly 100 counts as normal. At 150 the high address is wanted, or url_ if none
  // was given. Going from 125 to 150 wants the same page again, and the comparison below spares it
  // a reload.
  const QString& wanted = g_high_resolution && !high_url_.isEmpty() ? high_url_ : url_;
  if (wanted != loaded_url())
    LoadUrl(wanted);
  RequestLayout();
  update();
}

std::optional<QString> OpenMBWebView::OnQuery(int custom_msg, const QString& request) {
  uikit::HostWindow* host = GetHostWindow();
  if (request == u"DragWnd") {
    if (host)
      host->BeginMouseMove();
    return std::nullopt;
  }
  if (request == u"CloseWnd") {
    // Later: the page's call is still on the stack.
    if (host)
      host->PostClose();
    return QStringLiteral("ok");
  }
  if (request == u"openNotice") {
    // The main window keeps the notice window; a page in any of its windows
    // may ask for it.
    if (host)
      host->RootOwner()->PostAppMessage(CMainDlg::kToggleNoticeDialog);
    return std::nullopt;
  }
  if (request == u"isHighResolution")
    return g_high_resolution ? QStringLiteral("True") : QStringLiteral("False");
  VLOG(1) << "web view: no answer to query " << custom_msg << " " << request.toStdString();
  return std::nullopt;
}

void OpenMBWebView::OpenLink(const QUrl& url) {
  // The fully encoded form keeps reserved and non-ASCII characters percent-encoded, so the address
  // stays plain ASCII.
  OpenUrlInBrowser(url.toString(QUrl::FullyEncoded).toStdString());
}
