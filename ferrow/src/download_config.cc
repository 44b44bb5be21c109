/*
 * Creates the process's one configuration on first use and does not delete it, so it stays usable
 * during static destruction.
 */
#include "ferrow/src/download_config.h"

DownloadConfig& DownloadConfig::ForProcess() {
  static DownloadConfig* config = new DownloadConfig;
  return *config;
}
