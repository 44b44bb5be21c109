// Start-up of the launcher's user interface: brings the window toolkit up,
// loads the launcher's UI resources, registers its controls, creates the
// main window and shows it (or keeps it hidden under "quiet"). Called once
// on the UI thread by the entry, which then runs the UI loop until the main
// window ends it.
#ifndef LAUNCHER_UI_SOUI_INIT_H_
#define LAUNCHER_UI_SOUI_INIT_H_

#include "system/message_box.h"

// Host windows of the launcher are registered under this name.
inline constexpr char kLauncherHostClassName[] = "LAUNCHER_HOST";

void StartLauncherUi();

// A message box before StartLauncherUi (a refused second start): with a
// display the toolkit comes up just for the box and goes again, so the
// player sees it as a window; without one it is the headless box.
void ShowMessageBoxBeforeUi(const MessageBoxRequest& request);

// After the UI loop has ended: the launcher's exit code (0, or 1 when a run
// nobody could answer gave up).
int LauncherUiExitCode();

// Whether the UI ended because the game was started (and has ended).
bool LauncherUiStartedGame();

#endif  // LAUNCHER_UI_SOUI_INIT_H_
