// What the launcher knows about the installed game, read from plain files:
//
//   launcher directory (where the launcher program lies)
//     state.data      "Finish" once a full download or repair has completed;
//                     removed while one runs
//     cdn.flag        present: the worker uses the content network method
//     temp_download/  the worker's partial downloads
//   game directory (--install_path, else <launcher dir>/qv_tech)
//     launch.exe      the game's starter
//     update.ini      [Setting] Version=..., UpdateURL, UpdateURL2..5
//     update_pre.ini  overrides the patch-list addresses when present
//     download/       downloaded update files "patch<version>.tw2"
//
// and the one decision that drives the launcher: QueryInstallState().
// All functions are safe to call from any thread; the two caches (installed
// version, pending patches) are guarded. Fetching the patch list blocks the
// caller for as long as the HTTP GET takes.
#ifndef INSTALL_INSTALL_STATE_H_
#define INSTALL_INSTALL_STATE_H_

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "install/dotted_version.h"

enum InstallState {
  NeedFullPackage = 1,
  NeedPatches = 2,
  Ready = 3,
};

std::filesystem::path GetLauncherDir();
std::filesystem::path GetGameDir();
// Replaces the game directory for the rest of the run (verbatim).
void SetGameDir(const std::filesystem::path& path);
std::filesystem::path GetPatchDownloadDir();
std::filesystem::path GetTempDownloadDir();
// Deletes temp_download unless "not_delete_tempdir" is given. True when
// nothing had to be done or the deletion succeeded.
bool ClearTempDownloadDir();

// The installed version from update.ini; re-read only with `force` or while
// no valid version has been read yet. A missing file or empty key keeps the
// last value.
DottedVersion GetInstalledVersion(bool force);
// Patch-list addresses: UpdateURL, UpdateURL2..UpdateURL5 from [Setting] of
// update_pre.ini when it exists, else update.ini. Empty values leave no gap.
std::vector<std::string> GetUpdateUrls();
// Patch-list entries newer than the installed version, in list order, from
// the first address that answers with a non-empty body. Recomputed with
// `force` or while empty.
std::vector<std::string> GetPendingPatchVersions(bool force);
// Re-reads the installed version and the pending list.
void RefreshPatchState();

InstallState QueryInstallState();

// The versions a patch-list body lists, in list order: lines of exactly two
// fields (version, md5) whose first field holds no '#'.
std::vector<std::string> ParsePatchListVersions(std::string_view body);

// Entries of a patch-list body newer than `installed` (see GetPendingPatchVersions).
std::vector<std::string> ParsePendingPatchVersions(std::string_view body,
                                                   const DottedVersion& installed);

// Writes the finished mark durably (state.data holding "Finish").
void MarkFullPackageFinished();
// Removes the finished mark durably. A full download or repair runs over the
// installed game and replaces its files one by one (update.ini among them):
// until it has finished, the game must not count as ready, also after an
// interruption. False, with one log line, when the mark could not be removed.
bool ClearFullPackageFinished();
bool IsFullPackageFinished();
// The flag that ends repair mode once a full download finished in this run.
void SetFullPackageFinishedFlag();
bool GetFullPackageFinishedFlag();
// "is_repair_fullbag" given and no full download has finished in this run.
bool IsRepairMode();

void SetCdnFlag();
void ClearCdnFlag();
bool HasCdnFlag();

// Tests: another launcher directory, and a fresh start for the caches,
// the game-directory override and the finished flag.
void SetLauncherDirForTesting(const std::filesystem::path& path);
void ResetInstallStateForTesting();

#endif  // INSTALL_INSTALL_STATE_H_
