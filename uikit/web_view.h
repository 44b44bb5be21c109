// WebView: a control that shows a web page inside a host window, drawn with
// the window's per-pixel alpha (pages with a transparent background let the
// window's shape show), on Qt WebEngine.
//
//   auto* view = new WebView(parent);          // usually made by a layout
//   view->LoadUrl("https://site/page.html");   // now, or once it is shown
//
// The engine's view is made with the control and lives until the control
// goes; pages load as soon as their address is given, also before the
// window is shown.
//
// What the page may do:
//  - call window.mbQuery(customMsg, request, callback): OnQuery() answers
//    (WebQueryBridge, web_query_script.h);
//  - open links and new windows: they go to OpenLink() (WebPage has the
//    policy), never into this view or a new one, and only one per press of
//    a mouse button or an activating key (Return, Enter, Space) on the view.
// F12 opens the engine's developer tools for the page in a window of their
// own.
//
// A page that cannot be loaded (the site is down, the network is gone)
// never leaves the engine's own error page in the window: the view shows
// the toolkit's built-in page instead (resources/load_failed.html, from
// the program, not the network), in the launcher's look, with a retry
// control that loads the address again and a close control that asks the
// host window to close, so no window is left without a way out.
//
// Thread: UI thread. Owned by its parent control; owns the engine's view,
// its page and the developer-tools window.
#ifndef UIKIT_WEB_VIEW_H_
#define UIKIT_WEB_VIEW_H_

#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

class QWebEngineLoadingInfo;

#include "uikit/window.h"

namespace uikit {

class WebPage;

class WebView : public Window {
 public:
  static constexpr char kClassName[] = "webview";
  // The pages shown in the launcher's windows (the game site's and the
  // built-in one) draw their panel this far inside the view, with corners
  // of this radius, and leave the rest transparent. Where nothing composes
  // translucent windows, a window that is all page is cut to that shape.
  static constexpr int kPagePanelInset = 6;
  static constexpr int kPagePanelRadius = 10;

  explicit WebView(QWidget* parent);
  ~WebView() override;

  std::vector<std::string_view> ClassChain() const override;

  // Loads `url` (an empty one loads nothing).
  void LoadUrl(const QString& url);
  // The address given last.
  const QString& loaded_url() const { return loaded_url_; }

  QWebEngineView* view() const { return view_; }
  WebPage* page() const;

  // Whether the built-in page about a failed load is shown.
  bool showing_load_failed_page() const;
  // The built-in page's address.
  static QUrl LoadFailedPageUrl();

  // Opens the developer tools for this page (F12 does).
  void ShowDevTools();
  QWebEngineView* dev_tools_window() const { return dev_tools_; }

 protected:
  // A page's query; nothing means no answer.
  virtual std::optional<QString> OnQuery(int custom_msg, const QString& request);
  // An http(s) address the player clicked or a page wanted a new window
  // for. Default: the desktop's browser.
  virtual void OpenLink(const QUrl& url);

  // QWidget:
  void resizeEvent(QResizeEvent* event) override;
  // QObject: watches the engine's view and its input widget for the
  // player's presses.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateView();
  void OnLoadingChanged(const QWebEngineLoadingInfo& info);
  // The built-in page's own requests come first, then OnQuery().
  std::optional<QString> HandleQuery(int custom_msg, const QString& request);

  QString loaded_url_;
  QWebEngineView* view_ = nullptr;  // Owned by this widget (Qt child).
  QPointer<QWebEngineView> dev_tools_;
};

}  // namespace uikit

#endif  // UIKIT_WEB_VIEW_H_
