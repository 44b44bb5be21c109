// Start-up of the launcher's user interface: creates the main window and
// shows it (or keeps it hidden under "quiet"). Called once on the UI thread
// by the entry, which then runs the UI loop until the main window posts quit.
#ifndef LAUNCHER_UI_SOUI_INIT_H_
#define LAUNCHER_UI_SOUI_INIT_H_

void StartLauncherUi();

#endif  // LAUNCHER_UI_SOUI_INIT_H_
