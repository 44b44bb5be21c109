// CSouiLoader: the launcher's toolkit start-up. It creates the toolkit
// application (with its render and picture back ends checked), registers
// the launcher's own controls, and while it lives the launcher's message
// boxes (system/message_box.h) are the toolkit's.
//
// Created once by StartLauncherUi, which hands it to the process's at-exit
// list: it outlives the main window and the UI loop, and deleting it takes
// the toolkit down (windows still waiting for deletion first).
//
// Thread: UI thread.
#ifndef LAUNCHER_UI_SOUI_LOADER_H_
#define LAUNCHER_UI_SOUI_LOADER_H_

#include <memory>

#include <QString>

#include "system/message_box.h"

namespace uikit {
class Application;
}

// Registers the launcher's controls, in this order: "mbWebView"
// (OpenMBWebView) and "networkpic" (NetWorkPic).
void RegisterLauncherControls(uikit::Application* app);

// Adds the launcher's UI resources (compiled into the program) with their UI
// definition "uidef:xml_init", and the deployment values layouts refer to:
// ${game_site} and ${background_picture}.
void LoadLauncherResources(uikit::Application* app);

class CSouiLoader {
 public:
  // `host_class_name` names the launcher's host windows ("LAUNCHER_HOST").
  explicit CSouiLoader(const QString& host_class_name);
  CSouiLoader(const CSouiLoader&) = delete;
  CSouiLoader& operator=(const CSouiLoader&) = delete;
  ~CSouiLoader();

  uikit::Application* app() const { return app_.get(); }

 private:
  std::unique_ptr<uikit::Application> app_;
  MessageBoxImplementation previous_message_box_;
};

#endif  // LAUNCHER_UI_SOUI_LOADER_H_
