#include "uikit/web_page.h"

#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QSslCertificate>
#include <QWebEngineCertificateError>

#include "base/logging.h"
#include "net/trusted_chain.h"

namespace uikit {

namespace {

// The page a new-window request gets: it never shows anything. Its first
// navigation carries the address the page wanted to open; that goes to the
// opener and the page goes away.
class NewWindowCatcher : public QWebEnginePage {
 public:
  explicit NewWindowCatcher(WebPage* source) : QWebEnginePage(source), source_(source) {}

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool is_main_frame) override {
    if (!is_main_frame)
      return false;
    if (!opened_ && url != QUrl(QStringLiteral("about:blank"))) {
      opened_ = true;
      source_->OpenExternally(url);
      deleteLater();
    }
    return false;
  }

 private:
  WebPage* const source_;
  bool opened_ = false;
};

}  // namespace

WebPage::WebPage(Opener opener, QObject* parent)
    : QWebEnginePage(parent), opener_(std::move(opener)) {
  setBackgroundColor(Qt::transparent);
  connect(this, &QWebEnginePage::certificateError, this,
          [this](const QWebEngineCertificateError& error) { OnCertificateError(error); });
}

// static
bool WebPage::IsOpenableExternally(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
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

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool is_main_frame) {
  if (type != NavigationTypeLinkClicked)
    return true;
  OpenExternally(url);
  return false;
}

QWebEnginePage* WebPage::createWindow(WebWindowType type) {
  return new NewWindowCatcher(this);
}

void WebPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                       const QString& message,
                                       int line,
                                       const QString& source) {
  // The pages' remarks belong in the log, not on the player's terminal.
  VLOG(1) << "web page: " << source.toStdString() << ":" << line << ": " << message.toStdString();
}

void WebPage::OnCertificateError(const QWebEngineCertificateError& error) {
  QWebEngineCertificateError decision = error;
  std::vector<std::string> chain;
  for (const QSslCertificate& certificate : error.certificateChain())
    chain.push_back(certificate.toDer().toStdString());
  const std::string host = error.url().host().toStdString();
  if (error.isOverridable() && net::IsTrustedByDeploymentCa(chain, host)) {
    decision.acceptCertificate();
    return;
  }
  LOG(WARNING) << "web view: refused the certificate of " << host << ": "
               << error.description().toStdString();
  decision.rejectCertificate();
}

}  // namespace uikit
