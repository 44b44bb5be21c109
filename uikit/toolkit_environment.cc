/*
 * Works out which variables Qt and its web engine still need, then sets them. The decision reads
 * only through the given reader and changes nothing, so it can run on a made-up environment;
 * PrepareToolkitEnvironment feeds it the real one.
 */
#include "uikit/toolkit_environment.h"

#include <cstdlib>
#include <cstring>

#include "platform/current_process.h"

namespace uikit {

namespace {

// An empty value counts as unset.
bool IsSet(const char* value) {
  return value && *value;
}

}  // namespace

std::vector<EnvSetting> ToolkitEnvironmentChanges(const EnvReader& get, bool root) {
  std::vector<EnvSetting> changes;
  if (!IsSet(get("QT_QPA_PLATFORM"))) {
    // Qt takes the first platform of the list that comes up.
    if (IsSet(get("WAYLAND_DISPLAY")))
      changes.push_back({"QT_QPA_PLATFORM", "wayland;xcb;offscreen"});
    else if (IsSet(get("DISPLAY")))
      changes.push_back({"QT_QPA_PLATFORM", "xcb;offscreen"});
    else
      changes.push_back({"QT_QPA_PLATFORM", "offscreen"});
  }
  if (!IsSet(get("QT_ENABLE_HIGHDPI_SCALING")))
    changes.push_back({"QT_ENABLE_HIGHDPI_SCALING", "0"});
  // A developer's own engine flags are left alone.
  if (!IsSet(get("QTWEBENGINE_CHROMIUM_FLAGS")))
    changes.push_back({"QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3"});
  // Unlike the variables above, a value the user chose does not stand here: for root, "0" is
  // replaced by "1". Only an exact "1" counts as done, which leaves a second call nothing to set.
  const char* sandbox_off = get("QTWEBENGINE_DISABLE_SANDBOX");
  if (root && !(sandbox_off && std::strcmp(sandbox_off, "1") == 0))
    changes.push_back({"QTWEBENGINE_DISABLE_SANDBOX", "1"});
  return changes;
}

int PrepareToolkitEnvironment() {
  const std::vector<EnvSetting> changes = ToolkitEnvironmentChanges(
      [](const char* name) { return std::getenv(name); }, platform::IsPrivilegedUser());
  for (const EnvSetting& setting : changes)
    platform::SetEnvVar(setting.name.c_str(), setting.value.c_str());
  return static_cast<int>(changes.size());
}

}  // namespace uikit
