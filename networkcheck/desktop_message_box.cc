/*
 * Shows a message box through an external dialog program and turns its exit code into the box's
 * result. Choosing the command line is kept apart from the environment lookup and the launch, so
 * it depends on its arguments alone. Whenever no command results or the launch fails, control
 * falls through to one line on standard error.
 */
#include "networkcheck/desktop_message_box.h"

#include <cstdio>
#include <cstdlib>

#include "base/logging.h"
#include "base/strings/utf_string_conversions.h"
#include "platform/paths.h"
#include "platform/process.h"

namespace networkcheck {

std::vector<std::string> DesktopMessageBoxCommand(const MessageBoxRequest& request,
                                                  bool have_display,
                                                  const std::string& zenity,
                                                  const std::string& kdialog) {
  if (!have_display)
    return {};
  const std::string caption = base::UTF16ToUTF8(request.caption);
  const std::string text = base::UTF16ToUTF8(request.text);
  const bool error = request.icon == MessageBoxIcon::kError;
  const bool warning = request.icon == MessageBoxIcon::kWarning;
  // zenity wins when both programs are installed. Title and text are glued to their option names,
  // so a text that begins with dashes is not read as another option.
  if (!zenity.empty()) {
    // --no-markup: the text is shown as it is, never read as markup.
    return {zenity, error ? "--error" : (warning ? "--warning" : "--info"), "--no-markup",
            "--title=" + caption, "--text=" + text};
  }
  if (!kdialog.empty())
    return {kdialog, "--title", caption, error ? "--error" : (warning ? "--sorry" : "--msgbox"),
            text};
  return {};
}

MessageBoxResult ShowDesktopMessageBox(const MessageBoxRequest& request) {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // A variable that is set but empty counts as no display.
  const bool have_display = (x11 && *x11) || (wayland && *wayland);
  const std::vector<std::string> command = DesktopMessageBoxCommand(
      request, have_display, platform::FindProgramOnPath("zenity").string(),
      platform::FindProgramOnPath("kdialog").string());
  if (!command.empty()) {
    platform::Process box = platform::LaunchProcess(command, {});
    if (box.IsValid()) {
      // A box waits for the player, however long that takes.
      int code = -1;
      // Waits in slices of 60 seconds, since the wait call needs a limit; running out of one slice
      // just starts the next.
      while (!box.WaitForExitWithTimeout(base::TimeDelta(60000), &code)) {
      }
      // Only exit code 0 counts as OK; any other code is reported as a closed box.
      return code == 0 ? MessageBoxResult::kOk : MessageBoxResult::kClosed;
    }
    LOG(WARNING) << "the dialog program " << command[0] << " could not show the box";
  }
  const std::string line =
      HeadlessMessageBoxLine(base::UTF16ToUTF8(request.caption), base::UTF16ToUTF8(request.text),
                             request.buttons) +
      "\n";
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
  return MessageBoxResult::kClosed;
}

}  // namespace networkcheck
