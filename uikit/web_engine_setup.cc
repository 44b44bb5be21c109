#include "uikit/web_engine_setup.h"

#include <unistd.h>

#include <QCoreApplication>

namespace uikit {

void PrepareWebEngine() {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool IsWebEngineSandboxDisabled() {
  return geteuid() == 0;
}

}  // namespace uikit
