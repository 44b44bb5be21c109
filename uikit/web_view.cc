#include "uikit/web_view.h"

#include <QChildEvent>
#include <QDesktopServices>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QShortcut>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "base/logging.h"
#include "uikit/web_engine_setup.h"
#include "uikit/web_page.h"
#include "uikit/web_query_bridge.h"
#include "uikit/web_query_script.h"

namespace uikit {

namespace {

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

void WebView::CreateView() {
  SayOnceSandboxIsOff();
  view_ = new QWebEngineView(this);
  // The engine draws and takes input in a widget of its own that it puts
  // into the view (and may replace): watching the view's new children finds
  // it.
  view_->installEventFilter(this);
  auto* page = new WebPage([this](const QUrl& url) { OpenLink(url); }, view_);
  view_->setPage(page);
  view_->setAttribute(Qt::WA_TranslucentBackground);

  auto* bridge = new WebQueryBridge(
      [this](int custom_msg, const QString& request) { return OnQuery(custom_msg, request); },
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
