// The progress record the download tasks hand to the main window.
#ifndef LAUNCHER_FULL_PACKAGE_PROGRESS_H_
#define LAUNCHER_FULL_PACKAGE_PROGRESS_H_

#include <cstdint>
#include <string>

struct FullPackageProgress {
  int64_t bytes_done = 0;
  int64_t bytes_total = 0;
  // MB/s; -1 while local files are checked.
  int32_t speed = 0;
  float seconds_left = 0;
  // The version being installed, repaired or patched (UTF-8).
  std::string version;
};

#endif  // LAUNCHER_FULL_PACKAGE_PROGRESS_H_
