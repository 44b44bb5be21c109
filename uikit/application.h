// Application: the toolkit's process-wide object. It owns Qt's application
// object, the control factories by layout tag, the resource providers and
// the UI definition (fonts, string/colour/skin tables, style classes).
//
//   uikit::Application app("LAUNCHER_HOST");
//   app.RegisterControlFactory("networkpic", [](QWidget* p) { return new NetWorkPic(p); });
//   app.AddResourceProvider(std::make_unique<uikit::QtResourceProvider>(":/launcher"),
//                           "uidef:xml_init");
//
// Without a display (neither DISPLAY nor WAYLAND_DISPLAY set, and no
// platform chosen through QT_QPA_PLATFORM) Qt runs on its offscreen
// platform, so the program works on a server; with a display that cannot be
// reached it falls back to the offscreen platform too. The toolkit scales
// windows itself (scale 100 or 200), so Qt's own high-DPI scaling is off.
// Qt's diagnostics go to the process log.
//
// Thread: the UI thread (the program's first thread), which creates it
// before any window and destroys it after the UI loop has ended. One per
// process.
#ifndef UIKIT_APPLICATION_H_
#define UIKIT_APPLICATION_H_

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QString>

#include "uikit/resource_provider.h"
#include "uikit/ui_definition.h"

class QApplication;

namespace uikit {

class HostWindow;
class Window;

class Application {
 public:
  // Makes a new control under `parent` (owned by it).
  using ControlFactory = std::function<Window*(QWidget* parent)>;

  // `host_class_name` names every host window of the program (their
  // object name), as the window class of the first platform did.
  explicit Application(QString host_class_name);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  // Deletes the host windows that were to delete themselves and are still
  // there, then Qt's application object.
  ~Application();

  // The live application, or null.
  static Application* Get();
  // True on a platform without a screen a person sees (offscreen).
  static bool IsHeadless();

  const QString& host_class_name() const { return host_class_name_; }

  // Whether Qt can paint into images and decode PNG pictures: the render
  // and picture-decoding back ends the windows need.
  static bool CanRender();
  static bool CanDecodePictures();

  // The stock controls (window, caption, button, imgbtn, img, text, edit,
  // progress) are registered by the constructor; a later registration of a
  // tag replaces the earlier one.
  void RegisterControlFactory(const QString& tag, ControlFactory factory);
  bool HasControlFactory(const QString& tag) const { return factories_.contains(tag); }
  // Null for an unknown tag.
  Window* CreateControl(const QString& tag, QWidget* parent) const;

  // Adds a provider (asked before the ones added earlier) and, when
  // `uidef_name` is given, applies that UI definition from the providers.
  // False when the UI definition is missing or malformed.
  bool AddResourceProvider(std::unique_ptr<ResourceProvider> provider,
                           const QString& uidef_name = QString());
  // "TYPE:NAME" from the newest provider that has it; null when none does.
  QByteArray LoadResource(const QString& full_name) const;
  // A picture resource, decoded once and kept; null when missing or not a
  // picture.
  QImage LoadImage(const QString& full_name);
  // An icon group: every picture "ICON:<name>_<size>" for the usual sizes.
  QIcon LoadIcon(const QString& name);

  UiDefinition& ui() { return ui_; }
  const UiDefinition& ui() const { return ui_; }

  // "${name}" in layout attribute values becomes `value` (deployment
  // values such as the hosts of web pages). Unknown names stay as written.
  void SetLayoutVariable(const QString& name, const QString& value);
  QString ExpandVariables(const QString& text) const;

 private:
  const QString host_class_name_;
  // Qt keeps references to argc and argv for the application's lifetime.
  int argc_ = 1;
  std::string arg0_;
  char* argv_[2] = {nullptr, nullptr};
  std::unique_ptr<QApplication> qt_app_;
  QHash<QString, ControlFactory> factories_;
  std::vector<std::unique_ptr<ResourceProvider>> providers_;
  QHash<QString, QImage> images_;
  QHash<QString, QString> variables_;
  UiDefinition ui_;
};

}  // namespace uikit

#endif  // UIKIT_APPLICATION_H_
