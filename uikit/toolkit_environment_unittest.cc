// The toolkit's environment: what is chosen from the user's environment,
// and that a second preparation (the application object's, after the
// program prepared it first thing) changes nothing.
#include "uikit/toolkit_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

namespace uikit {
namespace {

TEST(ToolkitEnvironmentTest, ChangesFollowTheUsersEnvironment) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    const char* what;
    Env env;
    bool root;
    std::vector<EnvSetting> expected;
  } cases[] = {
      {"nothing set",
       {},
       false,
       {{"QT_QPA_PLATFORM", "offscreen"},
        {"QT_ENABLE_HIGHDPI_SCALING", "0"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3"}}},
      {"an X display, as root",
       {{"DISPLAY", ":0"}},
       true,
       {{"QT_QPA_PLATFORM", "xcb;offscreen"},
        {"QT_ENABLE_HIGHDPI_SCALING", "0"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3"},
        {"QTWEBENGINE_DISABLE_SANDBOX", "1"}}},
      {"wayland and X",
       {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"QT_ENABLE_HIGHDPI_SCALING", "1"}},
       false,
       {{"QT_QPA_PLATFORM", "wayland;xcb;offscreen"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3"}}},
      {"the user's own choices stay; root's sandbox goes",
       {{"QT_QPA_PLATFORM", "minimal"},
        {"QT_ENABLE_HIGHDPI_SCALING", "1"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--enable-logging"},
        {"QTWEBENGINE_DISABLE_SANDBOX", "0"}},
       true,
       {{"QTWEBENGINE_DISABLE_SANDBOX", "1"}}},
      {"empty values count as unset",
       {{"QT_QPA_PLATFORM", ""}, {"DISPLAY", ""}, {"QTWEBENGINE_CHROMIUM_FLAGS", ""}},
       false,
       {{"QT_QPA_PLATFORM", "offscreen"},
        {"QT_ENABLE_HIGHDPI_SCALING", "0"},
        {"QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Env env = c.env;
    auto get = [&env](const char* name) -> const char* {
      auto it = env.find(name);
      return it == env.end() ? nullptr : it->second.c_str();
    };
    const std::vector<EnvSetting> changes = ToolkitEnvironmentChanges(get, c.root);
    EXPECT_EQ(changes, c.expected);
    // Once applied, nothing is left to set.
    for (const EnvSetting& setting : changes)
      env[setting.name] = setting.value;
    EXPECT_TRUE(ToolkitEnvironmentChanges(get, c.root).empty());
  }
}

// The launcher prepares the environment before its first thread; the
// application object's own preparation later must then set nothing.
TEST(ToolkitEnvironmentTest, SecondPreparationSetsNothing) {
  unsetenv("QT_QPA_PLATFORM");
  EXPECT_GE(PrepareToolkitEnvironment(), 1);
  EXPECT_EQ(PrepareToolkitEnvironment(), 0);
}

}  // namespace
}  // namespace uikit
