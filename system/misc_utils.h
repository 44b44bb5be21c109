// System helpers and download diagnostics of the launcher: what runs when a
// download goes wrong (the network tool, the log upload through the crash
// reporter, the switch of the download method, the download-failed dialog
// and the help page). The machine facts they use live beside them and are
// included here: device_info.h (public address, primary adapter, device
// information), storage_info.h (solid-state check), desktop_shortcut.h.
//
// All of these block their caller (the network tool for up to 3 s, the
// device information for up to 1.5 s); the launcher calls them on its UI
// thread. The run counters and the dialog-open flag are process-wide: after
// ten runs each, the network tool and the log upload are skipped for the
// rest of the run, so a player retrying in a loop does not flood the
// servers.
#ifndef SYSTEM_MISC_UTILS_H_
#define SYSTEM_MISC_UTILS_H_

#include <filesystem>
#include <string>
#include <vector>

#include "system/desktop_shortcut.h"
#include "system/device_info.h"
#include "system/storage_info.h"

// Runs "<launcher dir>/qvnetworkcheck --no-popup" and waits for it at most
// 3 s; a tool still running then is killed. A missing tool is skipped
// quietly (the run still counts).
void RunQvNetworkCheckSync();

// Uploads the download logs as one crash-reporter report (see
// CollectDownloadLogFiles), then the marker report "qvgame-download".
void ReportDownloadLogs();

// RunQvNetworkCheckSync, then ReportDownloadLogs.
void CollectDownloadDiagnostics();

// Flips the download method ("cdn.flag" removed when present, created when
// absent), then RunQvNetworkCheckSync and ReportDownloadLogs. The feedback
// button's action.
void SwitchDownloadMethodAndReport();

// The download-failed dialog: flips the download method and reports (as
// above), then asks the player, with `text` (or a standard text when empty)
// and the device information. Returns 1 for a retry, 2 when the help page
// was opened, 0 when closed, and 0 at once (doing nothing) while another
// download-failed dialog is open. `owner` is the owning native window or
// null (borrowed).
int ShowDownloadFailedDialog(void* owner, const std::u16string& text);

// Opens `url` in the player's browser: xdg-open started with an argument
// vector, never through a shell. Only http and https addresses are opened;
// anything else is logged and skipped.
void OpenUrlInBrowser(const std::string& url);

// Opens the deployment's help page (OpenUrlInBrowser).
void OpenHelpPage();

// The files a log report carries, in this order: "qv_ferrow.log",
// "qv_download.log" and "network_check.log" of `launcher_dir` when present,
// then every file of `launcher_dir`/Plexor_log. That folder is first made a
// fresh copy of the download engine's log folder
// `local_app_data`/QVFerrow/Ferrow/Plexor_log when the engine has one; a
// copy left from an earlier run is sent otherwise. Only regular files are
// taken (no links, pipes or devices); missing or unreadable files are
// skipped, never fatal.
std::vector<std::filesystem::path> CollectDownloadLogFiles(
    const std::filesystem::path& launcher_dir,
    const std::filesystem::path& local_app_data);

// Tests: clear the run counters, the dialog-open flag and the device
// information cache.
void ResetMiscUtilsForTesting();
// Tests: the program OpenUrlInBrowser starts instead of xdg-open (empty:
// xdg-open).
void SetUrlOpenerForTesting(const std::filesystem::path& program);

#endif  // SYSTEM_MISC_UTILS_H_
