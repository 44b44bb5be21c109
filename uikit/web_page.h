// WebPage: the page of a toolkit web view, with the launcher's navigation
// policy:
//
//  - a link the player clicks is not followed in the view: its address goes
//    to the page's opener (the player's browser), and the view stays on its
//    page; other navigations (the page's own loads, redirects, scripts)
//    proceed;
//  - a request for a new window (target="_blank", window.open) never makes
//    a view: its address goes to the opener too;
//  - only http and https addresses are handed to the opener; anything else
//    a page asks for (file:, custom schemes) is refused with a log line, so
//    a page cannot make the desktop start a program;
//  - a server certificate the engine refuses is accepted only when its
//    chain leads to the deployment's extra authority (ca_file), the rule
//    every other connection of the launcher follows.
//
// Thread: UI thread. Owned by its web view (Qt parent).
#ifndef UIKIT_WEB_PAGE_H_
#define UIKIT_WEB_PAGE_H_

#include <functional>

#include <QUrl>
#include <QWebEnginePage>

class QWebEngineCertificateError;

namespace uikit {

class WebPage : public QWebEnginePage {
 public:
  using Opener = std::function<void(const QUrl& url)>;

  WebPage(Opener opener, QObject* parent);

  // Whether `url` may be handed to the player's browser.
  static bool IsOpenableExternally(const QUrl& url);
  // Passes `url` to the opener when it may be, else logs the refusal.
  void OpenExternally(const QUrl& url);

 protected:
  // QWebEnginePage:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                const QString& message,
                                int line,
                                const QString& source) override;

 private:
  void OnCertificateError(const QWebEngineCertificateError& error);

  Opener opener_;
};

}  // namespace uikit

#endif  // UIKIT_WEB_PAGE_H_
