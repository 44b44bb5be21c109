#include "uikit/web_engine_setup.h"

#include <unistd.h>

#include <cstdlib>

#include <QCoreApplication>

namespace uikit {

namespace {
bool g_sandbox_disabled = false;
}  // namespace

void PrepareWebEngine() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  // The engine's own remarks (a certificate we then accept, GPU probing)
  // would land on the player's terminal; what matters reaches our log. A
  // developer's own flags are left alone.
  const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (!flags || !*flags)
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3", 1);
  if (geteuid() != 0)
    return;
  // Chromium refuses to run its sandbox for root and the page process would
  // end at once; containers and CI run as root.
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  g_sandbox_disabled = true;
}

bool IsWebEngineSandboxDisabled() {
  return g_sandbox_disabled;
}

}  // namespace uikit
