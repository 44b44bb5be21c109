#include "ferrow_sdk/ferrow_sdk.h"

extern "C" int ferrowExtendFunc(const char* command) {
  return command ? 0 : -1;
}

extern "C" int setFerrowDownloadCallback(FerrowDownloadCallback on_progress,
                                         FerrowDownloadCallback on_finish) {
  return 0;
}
