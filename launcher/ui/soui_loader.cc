/*
 * Sets up the window toolkit for as long as a loader object lives. The constructor creates the
 * application, registers the launcher's controls and routes message boxes to the toolkit; the
 * destructor takes the last and the first of these back. Resources are loaded in a separate step
 * on the finished loader, so the control factories are in place by then.
 */
#include "launcher/ui/soui_loader.h"

#include <QWidget>

#include "base/logging.h"
#include "launcher/ui/network_pic.h"
#include "launcher/ui/open_mb_web_view.h"
#include "platform/deployment.h"
#include "uikit/application.h"
#include "uikit/message_box.h"
#include "uikit/qt_resource_provider.h"

namespace {

// Copies the request field by field. The cast of the owner is not checked at run time, so a
// non-null owner must really be a QWidget.
MessageBoxResult ShowToolkitMessageBox(const MessageBoxRequest& request) {
  uikit::MessageBoxRequest box;
  // Owners are the toolkit's windows on this platform.
  box.owner = static_cast<QWidget*>(request.owner);
  box.caption = QString::fromStdU16String(request.caption);
  box.text = QString::fromStdU16String(request.text);
  box.buttons = request.buttons;
  box.icon = request.icon;
  return uikit::ShowMessageBox(box);
}

}  // namespace

void RegisterLauncherControls(uikit::Application* app) {
  app->RegisterControlFactory(QString::fromLatin1(OpenMBWebView::kClassName),
                              [](QWidget* parent) { return new OpenMBWebView(parent); });
  app->RegisterControlFactory(QString::fromLatin1(NetWorkPic::kClassName),
                              [](QWidget* parent) { return new NetWorkPic(parent); });
}

void LoadLauncherResources(uikit::Application* app) {
  // Registers the compiled-in files by hand, since a linker may drop them from a static library.
  // The macro must stand outside any namespace.
  Q_INIT_RESOURCE(launcher_ui);
  const platform::Deployment& deployment = platform::GetDeployment();
  // Both variables are set before the UI definition is loaded, so they already have their values
  // then.
  app->SetLayoutVariable(QStringLiteral("game_site"), QString::fromStdString(deployment.game_site));
  app->SetLayoutVariable(QStringLiteral("background_picture"),
                         QString::fromStdString(deployment.background_picture));
  if (!app->AddResourceProvider(
          std::make_unique<uikit::QtResourceProvider>(QStringLiteral(":/launcher")),
          QStringLiteral("uidef:xml_init")))
    LOG(WARNING) << "the launcher's UI definition did not load";
}

CSouiLoader::CSouiLoader(const QString& host_class_name) {
  app_ = std::make_unique<uikit::Application>(host_class_name);
  // Without them windows stay blank, but the launcher can still install and
  // start the game: go on.
  if (!uikit::Application::CanRender())
    LOG(WARNING) << "load interface [render] failed!";
  if (!uikit::Application::CanDecodePictures())
    LOG(WARNING) << "load interface [imgdecoder] failed!";
  RegisterLauncherControls(app_.get());
  previous_message_box_ = SetMessageBoxImplementation(ShowToolkitMessageBox);
}

CSouiLoader::~CSouiLoader() {
  // Goes first, so that no message box request can reach the toolkit once the application is gone.
  SetMessageBoxImplementation(std::move(previous_message_box_));
  app_.reset();
}
