/*
 * Forwards both C entry points to the one Engine, created by whichever call needs it first; a null
 * command returns -1 without creating it.
 */
#include "ferrow_sdk/ferrow_sdk.h"

#include <string_view>

#include "ferrow_sdk/engine.h"

extern "C" FERROW_SDK_EXPORT int ferrowExtendFunc(const char* command) {
  if (!command)
    return -1;
  return ferrow_sdk::Engine::Get()->Execute(std::string_view(command));
}

extern "C" FERROW_SDK_EXPORT int setFerrowDownloadCallback(FerrowDownloadCallback on_progress,
                                                           FerrowDownloadCallback on_finish) {
  ferrow_sdk::Engine::Get()->SetCallbacks(on_progress, on_finish);
  return 0;
}
