#include "launcher/ui/soui_init.h"

#include "base/logging.h"
#include "base/message_loop.h"

// The window toolkit and the main window are not part of this build yet.
// Without a main window nothing would ever end the UI loop, so the stand-in
// ends it at once and the launcher goes through its orderly shut-down.
void StartLauncherUi() {
  LOG(WARNING) << "no main window in this build: the launcher shuts down";
  base::MessageLoop::current()->QuitWhenIdle();
}
