/*
 * Sets a Qt attribute that has to be in place before the application object is constructed, and
 * derives the sandbox state from the user the process runs as.
 */
#include "uikit/web_engine_setup.h"

#include <QCoreApplication>

#include "platform/current_process.h"

namespace uikit {

void PrepareWebEngine() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool IsWebEngineSandboxDisabled() {
  return platform::IsPrivilegedUser();
}

}  // namespace uikit
