// The figures of the full-package panel, as the player reads them:
//
//   剩余时间：  12分钟        LeftTimeText
//   当前进度：  1.25G/3.50G   ProgressAmountText
//   当前下载速度：8MB/s       SpeedText
#ifndef LAUNCHER_UI_FULL_PACKAGE_PANEL_TEXT_H_
#define LAUNCHER_UI_FULL_PACKAGE_PANEL_TEXT_H_

#include <string>

#include "launcher/full_package_progress.h"

// "10分钟" before anything is known (all zero), whole minutes above 60 s,
// else whole seconds; an unknown (negative) time reads as "0秒".
std::string LeftTimeText(const FullPackageProgress& progress);
// Done and total in GiB with two decimals.
std::string ProgressAmountText(const FullPackageProgress& progress);
// MB/s; negative speeds (local check) read as 0.
std::string SpeedText(const FullPackageProgress& progress);

#endif  // LAUNCHER_UI_FULL_PACKAGE_PANEL_TEXT_H_
