/*
 * Brings up the one QApplication of the process and holds what layouts draw on: control factories
 * by tag, resource providers, decoded pictures and text variables. The constructor prepares the
 * environment before Qt starts and then registers the built-in controls. Adding a provider makes
 * its resources findable and can load a UI definition, which resolves its names through
 * LoadResource and LoadImage, so providers it depends on must be added first. The destructor takes
 * down windows and pictures while QApplication still exists.
 */
#include "uikit/application.h"

#include <QApplication>
#include <QBuffer>
#include <QFont>
#include <QImageReader>
#include <QPainter>

#include "base/logging.h"
#include "uikit/button.h"
#include "uikit/caption.h"
#include "uikit/edit.h"
#include "uikit/host_window.h"
#include "uikit/image_button.h"
#include "uikit/image_wnd.h"
#include "uikit/progress_bar.h"
#include "uikit/static_text.h"
#include "uikit/toolkit_environment.h"
#include "uikit/web_engine_setup.h"
#include "uikit/window.h"

namespace uikit {

namespace {

// Set once QApplication exists and cleared as the destructor's last step, so Get returns null
// outside that span.
Application* g_application = nullptr;

// Qt's remarks about what a platform lacks, which say nothing about us.
bool IsPlatformRemark(const QString& message) {
  return message.contains(u"does not support propagateSizeHints") ||
         message.contains(u"XDG_RUNTIME_DIR not set");
}

void QtMessageToLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const std::string text = message.toStdString();
  // Lowered to the information level, so these appear only in verbose logs and do not hide real
  // warnings.
  if (type == QtWarningMsg && IsPlatformRemark(message))
    type = QtInfoMsg;
  switch (type) {
    case QtDebugMsg:
    case QtInfoMsg:
      VLOG(1) << "qt: " << text;
      break;
    case QtWarningMsg:
    case QtCriticalMsg:
      LOG(WARNING) << "qt: " << text;
      break;
    case QtFatalMsg:
      // Qt aborts after this returns.
      LOG(ERROR) << "qt: " << text;
      break;
  }
}

}  // namespace

Application::Application(QString host_class_name) : host_class_name_(std::move(host_class_name)) {
  CHECK(!g_application) << "one uikit::Application per process";
  // Nothing left to set when the program prepared it first thing, as it
  // should (see toolkit_environment.h).
  PrepareToolkitEnvironment();
  PrepareWebEngine();
  // Installed before QApplication is created, so that messages from its start-up reach the log
  // too.
  qInstallMessageHandler(QtMessageToLog);
  // QApplication keeps referring to argc and argv for its whole life, so the name is held in a
  // member and argv_ points into its buffer. Changing arg0_ later could leave that pointer
  // dangling.
  arg0_ = host_class_name_.isEmpty() ? std::string("uikit") : host_class_name_.toStdString();
  argv_[0] = arg0_.data();
  qt_app_ = std::make_unique<QApplication>(argc_, argv_);
  // Closing the last window does not end the program: the UI loop does.
  QApplication::setQuitOnLastWindowClosed(false);
  // Layouts name the fonts of the first platform; these are their nearest
  // free relatives on a Linux desktop.
  QFont::insertSubstitutions(
      QStringLiteral("微软雅黑"),
      {QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"),
       QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Droid Sans Fallback")});
  g_application = this;

  // Each control is registered under its own class name, the tag CreateControl looks up.
  // Registering the same tag again later replaces the built-in factory.
  RegisterControlFactory(QString::fromLatin1(Window::kClassName),
                         [](QWidget* p) { return new Window(p); });
  RegisterControlFactory(QString::fromLatin1(Caption::kClassName),
                         [](QWidget* p) { return new Caption(p); });
  RegisterControlFactory(QString::fromLatin1(Button::kClassName),
                         [](QWidget* p) { return new Button(p); });
  RegisterControlFactory(QString::fromLatin1(ImageButton::kClassName),
                         [](QWidget* p) { return new ImageButton(p); });
  RegisterControlFactory(QString::fromLatin1(ImageWnd::kClassName),
                         [](QWidget* p) { return new ImageWnd(p); });
  RegisterControlFactory(QString::fromLatin1(StaticText::kClassName),
                         [](QWidget* p) { return new StaticText(p); });
  RegisterControlFactory(QString::fromLatin1(Edit::kClassName),
                         [](QWidget* p) { return new Edit(p); });
  RegisterControlFactory(QString::fromLatin1(ProgressBar::kClassName),
                         [](QWidget* p) { return new ProgressBar(p); });
}

Application::~Application() {
  // Windows destroyed just before the loop ended may still wait for their
  // deferred deletion, which would otherwise never come.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    // Host windows without auto_delete and other kinds of top-level widgets are left alone.
    auto* host = dynamic_cast<HostWindow*>(widget);
    if (host && host->auto_delete())
      delete host;
  }
  images_.clear();
  qt_app_.reset();
  // Removed only after QApplication is gone, so that what Qt says while shutting down is still
  // logged.
  qInstallMessageHandler(nullptr);
  g_application = nullptr;
}

// static
Application* Application::Get() {
  return g_application;
}

// static
bool Application::IsHeadless() {
  // Qt knows the platform name only once the application object exists; before that the name is
  // empty and the answer is false.
  const QString platform = QGuiApplication::platformName();
  return platform == u"offscreen" || platform == u"minimal";
}

// static
bool Application::CanRender() {
  // A tiny picture is enough, since a painter that cannot start on it stays inactive.
  QImage probe(4, 4, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&probe);
  return painter.isActive();
}

// static
bool Application::CanDecodePictures() {
  // Asks Qt which formats it has readers for, without decoding anything.
  return QImageReader::supportedImageFormats().contains("png");
}

void Application::RegisterControlFactory(const QString& tag, ControlFactory factory) {
  factories_.insert(tag, std::move(factory));
}

// Gives null for a tag nobody registered, so callers must check. The tag has to match in case as
// well.
Window* Application::CreateControl(const QString& tag, QWidget* parent) const {
  auto it = factories_.find(tag);
  return it == factories_.end() ? nullptr : (*it)(parent);
}

bool Application::AddResourceProvider(std::unique_ptr<ResourceProvider> provider,
                                      const QString& uidef_name) {
  // Added before the definition is loaded, so that the definition can come from this provider and
  // name its resources. The provider stays even when loading fails and false is returned.
  providers_.push_back(std::move(provider));
  if (uidef_name.isEmpty())
    return true;
  const QByteArray uidef = LoadResource(uidef_name);
  if (uidef.isNull()) {
    LOG(WARNING) << "no UI definition " << uidef_name.toStdString();
    return false;
  }
  return ui_.LoadXml(
      uidef, [this](const QString& name) { return LoadResource(name); },
      [this](const QString& name) { return LoadImage(name); });
}

QByteArray Application::LoadResource(const QString& full_name) const {
  QString type, name;
  if (!ResourceProvider::SplitName(full_name, &type, &name))
    return QByteArray();
  // The provider added last is asked first, so it can override single resources of earlier ones. A
  // null array means "not here" and moves on to the next, while an empty but non-null one ends the
  // search.
  for (auto it = providers_.rbegin(); it != providers_.rend(); ++it) {
    QByteArray bytes = (*it)->Load(type, name);
    if (!bytes.isNull())
      return bytes;
  }
  return QByteArray();
}

QImage Application::LoadImage(const QString& full_name) {
  // Upper case makes the cache ignore case: "icon:app_16" and "ICON:App_16" share one entry.
  const QString key = full_name.toUpper();
  auto it = images_.find(key);
  if (it != images_.end())
    return *it;
  const QByteArray bytes = LoadResource(full_name);
  QImage image;
  if (!bytes.isEmpty()) {
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // Pictures of the UI are small; a header that claims more is broken.
    reader.setAllocationLimit(256);
    image = reader.read();
    if (image.isNull())
      LOG(WARNING) << "picture " << full_name.toStdString()
                   << " unreadable: " << reader.errorString().toStdString();
    else
      image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  }
  // Missing and unreadable pictures are stored too, as null images, so each name is looked up and
  // warned about once. A provider added later does not change the answer for a name already asked
  // for.
  images_.insert(key, image);
  return image;
}

QIcon Application::LoadIcon(const QString& name) {
  QIcon icon;
  // For the name "app" the first lookup is "ICON:app_16". Sizes without a picture are left out,
  // and if none exists the icon stays null.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QImage image = LoadImage(QStringLiteral("ICON:%1_%2").arg(name).arg(size));
    if (!image.isNull())
      icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

void Application::SetLayoutVariable(const QString& name, const QString& value) {
  variables_.insert(name, value);
}

// Replaces each ${name} whose name is a known variable. Inserted values are not expanded again,
// because the scan continues in the original text and not in the result.
QString Application::ExpandVariables(const QString& text) const {
  if (!text.contains(u"${"))
    return text;
  QString result;
  qsizetype pos = 0;
  while (pos < text.size()) {
    const qsizetype start = text.indexOf(u"${", pos);
    const qsizetype end = start < 0 ? -1 : text.indexOf(u'}', start + 2);
    // With no further opening, or one that is never closed, the rest is copied as it stands and
    // the scan ends.
    if (start < 0 || end < 0) {
      result += text.mid(pos);
      break;
    }
    result += text.mid(pos, start - pos);
    // In "Hi ${user}!" start is 3 and end is 9, so the key is the 4 characters from 5, "user", and
    // the scan resumes at 10.
    const QString key = text.mid(start + 2, end - start - 2);
    auto it = variables_.find(key);
    // An unknown variable stays visible as written, braces included: 9 - 3 + 1 = 7 characters for
    // "${user}".
    result += it != variables_.end() ? *it : text.mid(start, end - start + 1);
    pos = end + 1;
  }
  return result;
}

}  // namespace uikit
