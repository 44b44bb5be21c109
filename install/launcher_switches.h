// The launcher's command-line switches and the queries other parts of the
// launcher make about them. Switches are read from the process command line
// (base::CommandLine::ForCurrentProcess()).
// They know nothing of the install state: a query that needs it too
// (IsRepairMode) lives in install_state.h, which reads the switches.
#ifndef INSTALL_LAUNCHER_SWITCHES_H_
#define INSTALL_LAUNCHER_SWITCHES_H_

namespace switches {

// Look for pending patches when deciding the install state.
inline constexpr char kOpenPatchModule[] = "open_patch_module";
// Keep temp_download when the game is started.
inline constexpr char kNotDeleteTempdir[] = "not_delete_tempdir";
// Press the start button by itself once the main window is up.
inline constexpr char kAutoStartDownload[] = "auto_start_download";
// Repair the full package (until a full download finished in this run).
inline constexpr char kIsRepairFullbag[] = "is_repair_fullbag";
// Keep the main window hidden and start by itself.
inline constexpr char kQuiet[] = "quiet";
// Value: a game directory replacing the default one.
inline constexpr char kInstallPath[] = "install_path";

// Switches copied from the launcher's command line onto every child it starts.
inline constexpr const char* kSwitchesCopiedToChildren[] = {
    "disable-logging", "enable-logging", "ipc-connection-timeout", "log-level",
    "v",               "vmodule",        "wait-for-debug-dlg",
};

}  // namespace switches

// True when the process command line carries `name`.
bool HasLauncherSwitch(const char* name);
// "quiet" given.
bool IsQuiet();

#endif  // INSTALL_LAUNCHER_SWITCHES_H_
