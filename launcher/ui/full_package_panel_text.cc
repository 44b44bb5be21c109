/*
 * Formats one progress record for the panel; time and speed are clamped before they are formatted,
 * the byte amounts are printed as they come.
 */
#include "launcher/ui/full_package_panel_text.h"

#include <algorithm>
#include <cmath>

#include "base/strings/string_util.h"

namespace {

constexpr double kBytesPerGiB = 1024.0 * 1024.0 * 1024.0;

}  // namespace

std::string LeftTimeText(const FullPackageProgress& progress) {
  // NaN and infinity become 0 here, because casting either to int is undefined.
  const float seconds = std::isfinite(progress.seconds_left) ? progress.seconds_left : 0;
  if (progress.bytes_done == 0 && progress.bytes_total == 0 && seconds == 0)
    return "10分钟";
  // Exactly 60 still reads "60秒", 61 reads "1分钟". The 1e9 cap keeps the quotient, about 16.7
  // million, within int.
  if (seconds > 60)
    return base::StringPrintf("%d分钟", static_cast<int>(std::trunc(std::min(seconds, 1e9f) / 60)));
  return base::StringPrintf("%d秒", static_cast<int>(std::trunc(std::max(seconds, 0.0f))));
}

std::string ProgressAmountText(const FullPackageProgress& progress) {
  return base::StringPrintf("%0.2fG/%0.2fG", progress.bytes_done / kBytesPerGiB,
                            progress.bytes_total / kBytesPerGiB);
}

std::string SpeedText(const FullPackageProgress& progress) {
  return base::StringPrintf("%dMB/s", std::max(progress.speed, 0));
}
