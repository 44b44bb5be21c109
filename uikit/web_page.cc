/*
 * Decides what a page may do beyond its own view. Link clicks and new-window requests both pass
 * through TakeUserInput and then OpenExternally, so a press is spent first and the address is
 * checked second. The press is one shared flag: whichever request comes first uses it up.
 * Certificate errors take a separate path and are answered at once, inside the signal handler.
 */
#include "uikit/web_page.h"

#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QSslCertificate>
#include <QWebEngineCertificateError>
#include <QWebEngineNewWindowRequest>

#include "base/logging.h"
#include "net/trusted_chain.h"

namespace uikit {

WebPage::WebPage(Opener opener, QObject* parent)
    : QWebEnginePage(parent), opener_(std::move(opener)) {
  // Where a page paints no background of its own, what lies behind it can show through.
  setBackgroundColor(Qt::transparent);
  connect(this, &QWebEnginePage::certificateError, this,
          [this](const QWebEngineCertificateError& error) { OnCertificateError(error); });
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { OnNewWindowRequested(request); });
}

// static
bool WebPage::IsOpenableExternally(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  // The host check also refuses addresses with an accepted scheme but no server, such as
  // "http:page".
  return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

void WebPage::OpenExternally(const QUrl& url) {
  if (!IsOpenableExternally(url)) {
    LOG(WARNING) << "web view: not opening " << url.toDisplayString().toStdString()
                 << " (only http and https addresses go to the browser)";
    return;
  }
  if (opener_)
    opener_(url);
}

bool WebPage::TakeUserInput() {
  // Reading clears the flag, so a second call returns false until NoteUserInput runs again.
  const bool pending = user_input_pending_;
  user_input_pending_ = false;
  return pending;
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  // Other kinds of navigation proceed and leave a pending press unused.
  if (type != NavigationTypeLinkClicked)
    return true;
  // The press is spent even if OpenExternally then refuses the address.
  if (TakeUserInput()) {
    OpenExternally(url);
  } else {
    LOG(WARNING) << "web view: not opening " << url.toDisplayString().toStdString()
                 << " (a link followed without a press of the player)";
  }
  return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType type) {
  // No page for the new window: the engine asks through newWindowRequested
  // instead, with the address and whether a user gesture started it.
  return nullptr;
}

void WebPage::OnNewWindowRequested(QWebEngineNewWindowRequest& request) {
  const QUrl url = request.requestedUrl();
  // Both: the engine's gesture lasts a few seconds and is not ours to count.
  if (request.isUserInitiated() && TakeUserInput()) {
    OpenExternally(url);
    return;
  }
  LOG(WARNING) << "web view: not opening " << url.toDisplayString().toStdString()
               << " (a new window without a press of the player)";
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                       const QString& message,
                                       int line,
                                       const QString& source) {
  // The pages' remarks belong in the log, not on the player's terminal.
  VLOG(1) << "web page: " << source.toStdString() << ":" << line << ": " << message.toStdString();
}

void WebPage::OnCertificateError(const QWebEngineCertificateError& error) {
  // The signal passes a const reference, while accepting and rejecting are non-const; the copy
  // still answers the same error.
  QWebEngineCertificateError decision = error;
  std::vector<std::string> chain;
  for (const QSslCertificate& certificate : error.certificateChain())
    chain.push_back(certificate.toDer().toStdString());
  const std::string host = error.url().host().toStdString();
  // An error the engine does not let anyone override is refused whatever the chain says.
  if (error.isOverridable() && net::IsTrustedByDeploymentCa(chain, host)) {
    decision.acceptCertificate();
    return;
  }
  LOG(WARNING) << "web view: refused the certificate of " << host << ": "
               << error.description().toStdString();
  decision.rejectCertificate();
}

}  // namespace uikit
