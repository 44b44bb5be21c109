#include "uikit/web_view.h"

#include <QChildEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "base/logging.h"
#include "uikit/host_window.h"
#include "uikit/web_engine_setup.h"
#include "uikit/web_page.h"
#include "uikit/web_query_bridge.h"
#include "uikit/web_query_script.h"

// Resources of a static library are registered by hand, and outside any
// namespace.
static void InitUikitPages() {
  static const bool done = [] {
    Q_INIT_RESOURCE(uikit_pages);
    return true;
  }();
  (void)done;
}

namespace uikit {

namespace {

// The built-in page's controls (resources/load_failed.html).
constexpr char16_t kRetryRequest[] = u"qvLoadFailedRetry";
constexpr char16_t kCloseRequest[] = u"qvLoadFailedClose";
// Chromium's code for a load that another load or a stop replaced: nothing
// failed.
constexpr int kLoadAborted = -3;

void SayOnceSandboxIsOff() {
  static bool said = false;
  if (said || !IsWebEngineSandboxDisabled())
    return;
  said = true;
  LOG(WARNING) << "running as root: the web engine's sandbox is turned off";
}

}  // namespace

WebView::WebView(QWidget* parent) : Window(parent) {
  // Made with the control, and the first page loaded at once, before the
  // window is shown: the first load gives the view its drawing surface,
  // which changes how the whole window draws, and Qt makes a shown window
  // anew for that, losing its modality.
  CreateView();
}

WebView::~WebView() {
  delete dev_tools_.data();
}

std::vector<std::string_view> WebView::ClassChain() const {
  auto chain = Window::ClassChain();
  chain.push_back(kClassName);
  return chain;
}

void WebView::LoadUrl(const QString& url) {
  loaded_url_ = url;
  if (view_ && !url.isEmpty())
    view_->load(QUrl(url));
}

WebPage* WebView::page() const {
  return view_ ? static_cast<WebPage*>(view_->page()) : nullptr;
}

// static
QUrl WebView::LoadFailedPageUrl() {
  return QUrl(QStringLiteral("qrc:/uikit/load_failed.html"));
}

bool WebView::showing_load_failed_page() const {
  return view_ && view_->url() == LoadFailedPageUrl();
}

void WebView::OnLoadingChanged(const QWebEngineLoadingInfo& info) {
  if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
    LOG(WARNING) << "web view: loaded " << info.url().toDisplayString().toStdString();
  if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || info.url() == LoadFailedPageUrl())
    return;
  if (info.errorCode() == kLoadAborted)
    return;
  LOG(WARNING) << "web view: " << info.url().toDisplayString().toStdString() << " did not load ("
               << info.errorString().toStdString() << ", " << info.errorCode()
               << "); showing the load-failed page";
  view_->load(LoadFailedPageUrl());
}

std::optional<QString> WebView::HandleQuery(int custom_msg, const QString& request) {
  if (showing_load_failed_page()) {
    if (request == kRetryRequest) {
      LoadUrl(loaded_url_);
      return std::nullopt;
    }
    if (request == kCloseRequest) {
      if (HostWindow* host = GetHostWindow())
        host->PostClose();
      return std::nullopt;
    }
  }
  return OnQuery(custom_msg, request);
}

void WebView::CreateView() {
  SayOnceSandboxIsOff();
  InitUikitPages();
  view_ = new QWebEngineView(this);
  // The engine draws and takes input in a widget of its own that it puts
  // into the view (and may replace): watching the view's new children finds
  // it.
  view_->installEventFilter(this);
  auto* page = new WebPage([this](const QUrl& url) { OpenLink(url); }, view_);
  view_->setPage(page);
  view_->setAttribute(Qt::WA_TranslucentBackground);
  // The engine's error page is English, white and has no way out of a
  // frameless window: ours replaces it.
  page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  QObject::connect(page, &QWebEnginePage::loadingChanged, view_,
                   [this](const QWebEngineLoadingInfo& info) { OnLoadingChanged(info); });

  auto* bridge = new WebQueryBridge(
      [this](int custom_msg, const QString& request) { return HandleQuery(custom_msg, request); },
      page);
  auto* channel = new QWebChannel(page);
  channel->registerObject(QString::fromLatin1(kWebQueryBridgeName), bridge);
  // The main world: the query function must be visible to the page's own
  // scripts.
  page->setWebChannel(channel, QWebEngineScript::MainWorld);
  const QString source = WebQueryScriptSource();
  if (!source.isEmpty()) {
    QWebEngineScript script;
    script.setName(QStringLiteral("mbQuery"));
    script.setSourceCode(source);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    page->scripts().insert(script);
  }

  auto* dev_tools_key = new QShortcut(QKeySequence(Qt::Key_F12), view_);
  dev_tools_key->setContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(dev_tools_key, &QShortcut::activated, view_, [this] { ShowDevTools(); });

  view_->setGeometry(rect());
  view_->show();
  if (QWidget* input = view_->focusProxy())
    input->installEventFilter(this);
}

void WebView::ShowDevTools() {
  if (!view_)
    return;
  if (!dev_tools_) {
    // A window of its own, not a child: the developer tools need room that
    // a fixed-size launcher window does not have.
    dev_tools_ = new QWebEngineView();
    dev_tools_->setWindowTitle(QStringLiteral("开发者工具 - ") + loaded_url_);
    dev_tools_->resize(1000, 700);
    view_->page()->setDevToolsPage(dev_tools_->page());
  }
  dev_tools_->show();
  dev_tools_->raise();
}

std::optional<QString> WebView::OnQuery(int custom_msg, const QString& request) {
  return std::nullopt;
}

void WebView::OpenLink(const QUrl& url) {
  QDesktopServices::openUrl(url);
}

bool WebView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ChildAdded:
      if (watched == view_) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
          child->installEventFilter(this);
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
      if (WebPage* web_page = page())
        web_page->NoteUserInput();
      break;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        if (WebPage* web_page = page())
          web_page->NoteUserInput();
      }
      break;
    }
    default:
      break;
  }
  return Window::eventFilter(watched, event);
}

void WebView::resizeEvent(QResizeEvent* event) {
  Window::resizeEvent(event);
  if (view_)
    view_->setGeometry(rect());
}

}  // namespace uikit
