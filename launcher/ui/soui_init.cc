#include "launcher/ui/soui_init.h"

#include <filesystem>
#include <system_error>

#include <QApplication>
#include <QPointer>

#include "base/at_exit.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "base/task_runner.h"
#include "launcher/ui/soui_loader.h"
#include "launcher/ui/stand_in_main_wnd.h"
#include "platform/paths.h"
#include "uikit/application.h"
#include "uikit/qt_message_pump.h"
#include "utils/launcher_switches.h"

namespace {

// The UI loop must run inside Qt's event loop. The entry creates that loop
// before it starts the user interface, so the pump is installed while the
// program starts, by every program that links this file.
const bool g_qt_pump_installed = [] {
  uikit::QtMessagePump::Install();
  return true;
}();

}  // namespace

void StartLauncherUi() {
  (void)g_qt_pump_installed;

  // Relative paths used later by the UI resolve against the launcher
  // directory, wherever the player started it from.
  std::error_code error;
  std::filesystem::current_path(platform::GetExecutableDir(), error);
  if (error)
    LOG(WARNING) << "cannot change to the launcher directory: " << error.message();

  auto* loader = new CSouiLoader(QString::fromLatin1(kLauncherHostClassName));
  base::AtExitManager::RegisterCallback([loader] { delete loader; });
  uikit::Application* app = loader->app();

  // The toolkit's own look is compiled into it: there are no system
  // resources to load.
  LoadLauncherResources(app);

  // The main window. This is where CMainDlg takes the stand-in's place.
  auto* main_window = new StandInMainWnd();
  if (!main_window->Create(QApplication::activeWindow())) {
    LOG(ERROR) << "the main window could not be built; the launcher shuts down";
    delete main_window;
    base::MessageLoop::current()->QuitWhenIdle();
    return;
  }
  app->SetMainWindow(main_window);
  main_window->InitDialog();
  main_window->CenterWindow();
  if (IsQuiet())
    main_window->hide();
  else
    main_window->showNormal();

  // Until the download logic lives in the main window there is nothing to do
  // in a window nobody can see or close (quiet, or no display): end the
  // launcher in order.
  if (!main_window->isVisible() || uikit::Application::IsHeadless()) {
    LOG(WARNING)
        << "main window without download logic in this build and nobody to use it: shutting down";
    base::TaskRunner::GetCurrentDefault()->PostTask(
        [window = QPointer<StandInMainWnd>(main_window)] {
          if (window)
            window->DestroyWindow();
        });
  }
}
