// WebPage: the page of a toolkit web view, with the launcher's navigation
// policy:
//
//  - a link the player clicks is not followed in the view: its address goes
//    to the page's opener (the player's browser), and the view stays on its
//    page; other navigations (the page's own loads, redirects, scripts)
//    proceed;
//  - a request for a new window (target="_blank", window.open) never makes
//    a view: its address goes to the opener too, when the engine says a user
//    gesture started it;
//  - the opener is reached only after a press of the player (NoteUserInput,
//    which the view calls for each mouse button or activating key pressed on
//    it), and once per press: a page's scripts alone can neither open the
//    browser nor open it again and again;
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
class QWebEngineNewWindowRequest;

namespace uikit {

class WebPage : public QWebEnginePage {
 public:
  using Opener = std::function<void(const QUrl& url)>;

  WebPage(Opener opener, QObject* parent);

  // Whether `url` may be handed to the player's browser.
  static bool IsOpenableExternally(const QUrl& url);
  // Passes `url` to the opener when it may be, else logs the refusal.
  void OpenExternally(const QUrl& url);
  // The player pressed a mouse button or an activating key on the page: the
  // next link click or new window may reach the opener.
  void NoteUserInput() { user_input_pending_ = true; }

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
  void OnNewWindowRequested(QWebEngineNewWindowRequest& request);
  // Whether a press of the player is still unused, using it up.
  bool TakeUserInput();

  Opener opener_;
  bool user_input_pending_ = false;
};

}  // namespace uikit

#endif  // UIKIT_WEB_PAGE_H_
