// Where Qt runs: the offscreen platform without a display, and also when the
// display named in the environment cannot be reached (the launcher must not
// abort on a broken desktop session); a platform chosen by the user stays.
// Each case brings a whole application up and down in this process.

#include <gtest/gtest.h>

#include <cstdlib>

#include <QGuiApplication>

#include "uikit/application.h"

namespace uikit {
namespace {

void SetOrUnset(const char* name, const char* value) {
  if (value)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

TEST(ApplicationTest, ChoosesAPlatformThatComesUp) {
  struct Case {
    const char* display;
    const char* wayland_display;
    const char* platform;  // QT_QPA_PLATFORM before
    const char* expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, "offscreen"},
      {":99999", nullptr, nullptr, "offscreen"},   // no such display
      {nullptr, "wayland-99999", nullptr, "offscreen"},
      {":99999", nullptr, "minimal", "minimal"},   // the user's choice stays
  };
  for (const Case& c : cases) {
    SetOrUnset("DISPLAY", c.display);
    SetOrUnset("WAYLAND_DISPLAY", c.wayland_display);
    SetOrUnset("QT_QPA_PLATFORM", c.platform);
    {
      Application app("UIKIT_PLATFORM_TEST");
      EXPECT_EQ(c.expected, QGuiApplication::platformName().toStdString());
      EXPECT_TRUE(Application::IsHeadless());
      EXPECT_EQ(&app, Application::Get());
      EXPECT_TRUE(Application::CanRender());
      EXPECT_TRUE(Application::CanDecodePictures());
      EXPECT_FALSE(QGuiApplication::quitOnLastWindowClosed());
    }
    EXPECT_EQ(nullptr, Application::Get());
  }
}

}  // namespace
}  // namespace uikit
