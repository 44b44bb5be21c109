// What the web engine (Qt WebEngine) needs before Qt's application object
// exists. Application calls PrepareWebEngine() first thing, so every program
// of the toolkit can show web views:
//
//  - GL contexts shared between windows, which the engine's compositor
//    needs;
//  - the engine's own console logging only for fatal errors (unless the
//    developer sets QTWEBENGINE_CHROMIUM_FLAGS);
//  - the engine's sandbox: it cannot start for the root user, so only then
//    is it turned off (the first web view says so in the log, since only
//    then does it matter). Everyone else keeps it.
//
// Thread: the program's first thread, before uikit::Application exists.
#ifndef UIKIT_WEB_ENGINE_SETUP_H_
#define UIKIT_WEB_ENGINE_SETUP_H_

namespace uikit {

void PrepareWebEngine();

// Whether PrepareWebEngine() turned the sandbox off.
bool IsWebEngineSandboxDisabled();

}  // namespace uikit

#endif  // UIKIT_WEB_ENGINE_SETUP_H_
