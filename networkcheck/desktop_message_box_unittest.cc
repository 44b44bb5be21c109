/*
 * Runs the message box against a fake dialog program in a temporary directory that replaces PATH,
 * then compares the arguments the fake recorded. The cases cover both dialog programs, both
 * display variables, both exit outcomes and the fallback to standard error.
 */
#include "networkcheck/desktop_message_box.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace networkcheck {
namespace {

namespace fs = std::filesystem;

// A stand-in for the desktop's dialog program on PATH: it records the
// arguments it was given, one a line, and exits with `code`.
class FakeDialogProgram {
 public:
  // The file's name decides which dialog program it poses as. The script gets by with the shell's
  // own commands, because PATH holds nothing but this directory while it runs.
  FakeDialogProgram(const char* name, int code) {
    qv_test::WriteTestFile(dir_.path() / name,
                           "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                               (dir_.path() / "args").string() + "'\nexit " + std::to_string(code) +
                               "\n");
    // The file must be executable to be started as a program.
    fs::permissions(dir_.path() / name, fs::perms::owner_all);
  }
  std::string path_entry() const { return dir_.path().string(); }
  std::string args() const { return qv_test::ReadTestFile(dir_.path() / "args"); }

 private:
  qv_test::ScopedTempDir dir_;
};

// The text carries markup and a shell substitution, so interpreting either on the way would change
// the recorded arguments.
const MessageBoxRequest kFailureBox{nullptr, u"上报失败", u"<b>$(reboot)</b> 日志: /tmp/a",
                                    MessageBoxButtons::kOk, MessageBoxIcon::kError};

TEST(DesktopMessageBoxTest, TheDesktopsDialogProgramShowsTheTextAsItIs) {
  FakeDialogProgram zenity("zenity", 0);
  qv_test::ScopedEnv path("PATH", zenity.path_entry());
  // Any non-empty value will do; the fake never connects to a display.
  qv_test::ScopedEnv display("DISPLAY", ":5");
  EXPECT_EQ(MessageBoxResult::kOk, ShowDesktopMessageBox(kFailureBox));
  // One argument each, no shell and no markup in between.
  EXPECT_EQ("--error\n--no-markup\n--title=上报失败\n--text=<b>$(reboot)</b> 日志: /tmp/a\n",
            zenity.args());
}

TEST(DesktopMessageBoxTest, KdeDialogAndClosedBoxes) {
  // Exit code 1 stands for a box that was closed rather than confirmed.
  FakeDialogProgram kdialog("kdialog", 1);
  qv_test::ScopedEnv path("PATH", kdialog.path_entry());
  qv_test::ScopedEnv display("WAYLAND_DISPLAY", "wayland-0");
  // Emptied so that the Wayland variable alone has to count as a display.
  qv_test::ScopedEnv no_x11("DISPLAY", "");
  EXPECT_EQ(MessageBoxResult::kClosed, ShowDesktopMessageBox(kFailureBox));
  EXPECT_EQ("--title\n上报失败\n--error\n<b>$(reboot)</b> 日志: /tmp/a\n", kdialog.args());
}

TEST(DesktopMessageBoxTest, WithoutADisplayOrADialogProgramTheBoxIsALine) {
  FakeDialogProgram zenity("zenity", 0);
  // Each pass takes away one of the two requirements: first the display, then the program.
  for (const bool display : {false, true}) {
    SCOPED_TRACE(display ? "display, no dialog program" : "dialog program, no display");
    qv_test::ScopedEnv path("PATH", display ? "/nonexistent" : zenity.path_entry());
    qv_test::ScopedEnv x11("DISPLAY", display ? ":5" : "");
    qv_test::ScopedEnv wayland("WAYLAND_DISPLAY", "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(MessageBoxResult::kClosed, ShowDesktopMessageBox(kFailureBox));
    EXPECT_EQ("上报失败: <b>$(reboot)</b> 日志: /tmp/a\n", testing::internal::GetCapturedStderr());
  }
  // The fake was on PATH in the first pass, so an empty record shows that it was not started
  // without a display.
  EXPECT_EQ("", zenity.args());
}

}  // namespace
}  // namespace networkcheck
