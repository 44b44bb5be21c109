#include "launcher/ui/soui_init.h"

#include <filesystem>
#include <system_error>

#include <QSocketNotifier>

#include "base/at_exit.h"
#include "base/logging.h"
#include "base/message_loop.h"
#include "install/launcher_switches.h"
#include "launcher/process_utils.h"
#include "launcher/ui/main_dlg.h"
#include "launcher/ui/soui_loader.h"
#include "platform/instance_doorbell.h"
#include "platform/paths.h"
#include "uikit/application.h"
#include "uikit/qt_message_pump.h"

namespace {

// The UI loop must run inside Qt's event loop. The entry creates that loop
// before it starts the user interface, so the pump is installed while the
// program starts, by every program that links this file.
const bool g_qt_pump_installed = [] {
  uikit::QtMessagePump::Install();
  return true;
}();

// A second start rings the door bell: the window comes forward.
void WatchSecondStarts(CMainDlg* main_window) {
  platform::InstanceDoorbell* doorbell = SecondStartDoorbell();
  if (!doorbell)
    return;
  auto* notifier = new QSocketNotifier(doorbell->fd(), QSocketNotifier::Read, main_window);
  QObject::connect(notifier, &QSocketNotifier::activated, main_window, [main_window, doorbell] {
    if (doorbell->TakeRings() > 0)
      main_window->OnSecondStart();
  });
}

}  // namespace

void ShowMessageBoxBeforeUi(const MessageBoxRequest& request) {
  (void)g_qt_pump_installed;
  // The box's window runs on the UI loop, as every window does.
  base::MessageLoop ui_loop(base::MessageLoop::Type::kUI);
  CSouiLoader loader(QString::fromLatin1(kLauncherHostClassName));
  LoadLauncherResources(loader.app());
  ShowMessageBox(request);
}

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

  auto* main_window = new CMainDlg();
  if (!main_window->Create(nullptr)) {
    LOG(ERROR) << "the main window could not be built; the launcher shuts down";
    delete main_window;
    base::MessageLoop::current()->QuitWhenIdle();
    return;
  }
  WatchSecondStarts(main_window);
  // With the game ready this starts it; the window then ends from the
  // loop, and with it the launcher.
  main_window->InitDialog();
  if (CMainDlg::game_started())
    return;
  main_window->CenterWindow();
  if (IsQuiet()) {
    main_window->hide();
    return;
  }
  main_window->showNormal();
  if (uikit::Application::IsHeadless()) {
    main_window->GiveUp(
        "no display to show the window on (start with --quiet to install and start the game "
        "without one)");
  }
}

int LauncherUiExitCode() {
  return CMainDlg::exit_code();
}

bool LauncherUiStartedGame() {
  return CMainDlg::game_started();
}
