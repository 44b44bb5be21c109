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
