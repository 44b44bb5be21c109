// What the web engine (Qt WebEngine) needs before Qt's application object
// exists. Application calls PrepareWebEngine() first thing, so every program
// of the toolkit can show web views: GL contexts shared between windows,
// which the engine's compositor needs. The engine's environment (its log
// level, its sandbox) is set with the toolkit's (toolkit_environment.h).
//
// Thread: the program's first thread, before uikit::Application exists.
#ifndef UIKIT_WEB_ENGINE_SETUP_H_
#define UIKIT_WEB_ENGINE_SETUP_H_

namespace uikit {

void PrepareWebEngine();

// Whether the engine's sandbox is off: only for the root user, for whom it
// cannot start (the first web view says so in the log, since only then
// does it matter). Everyone else keeps it.
bool IsWebEngineSandboxDisabled();

}  // namespace uikit

#endif  // UIKIT_WEB_ENGINE_SETUP_H_
