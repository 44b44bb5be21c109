/*
 * Resolves the launcher and game directories, reads the files below them and folds the findings
 * into one decision. Unless overridden, the game directory hangs off GetLauncherDir, so moving one
 * moves both. Overrides, the cached version, the pending list and the finished flag share one
 * struct and one non-recursive mutex; functions therefore let go of it before calling another that
 * locks. RefreshPatchState reads the version first because the pending list is filtered against
 * it. The finished mark on disk survives a restart, while the finished flag in memory lasts for
 * this process and ends repair mode.
 */
#include "install/install_state.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/logging.h"
#include "base/strings/string_util.h"
#include "install/http_get_text.h"
#include "install/launcher_switches.h"
#include "platform/durable_file.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

constexpr char kGameDirName[] = "qv_tech";
constexpr char kStateFile[] = "state.data";
constexpr char kStateFinished[] = "Finish";
constexpr char kCdnFlagFile[] = "cdn.flag";
constexpr char kTempDownloadDir[] = "temp_download";
constexpr char kSetting[] = "Setting";
// Buffer sizes of the original readers, in wide characters.
constexpr size_t kVersionBufferChars = 32;
// Counts a terminator: GetUpdateUrls keeps at most 255 UTF-16 units and cuts a longer address
// instead of rejecting it.
constexpr size_t kUrlBufferChars = 256;
// A patch list names a few hundred versions at most; anything much larger
// is not one.
constexpr size_t kMaxPatchListBytes = 1 << 20;

// Every other field is read and written under `mutex`.
struct InstallStateGlobals {
  std::mutex mutex;
  std::optional<fs::path> launcher_dir_override;
  std::optional<fs::path> game_dir_override;
  DottedVersion installed_version;
  std::vector<std::string> pending_patches;
  bool full_package_finished = false;
};

// Allocated once and never freed, so threads still running at process exit find a usable mutex.
InstallStateGlobals& Globals() {
  static InstallStateGlobals* globals = new InstallStateGlobals;
  return *globals;
}

// The error_code overload does not throw; a path that cannot be examined counts as missing.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

fs::path GetLauncherDir() {
  InstallStateGlobals& g = Globals();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.launcher_dir_override)
      return *g.launcher_dir_override;
  }
  return platform::GetExecutableDir();
}

// The inner block releases the mutex before GetLauncherDir takes the same one; holding it across
// that call would lock a std::mutex twice on one thread.
fs::path GetGameDir() {
  {
    InstallStateGlobals& g = Globals();
    std::lock_guard<std::mutex> lock(g.mutex);
    if (g.game_dir_override)
      return *g.game_dir_override;
  }
  return GetLauncherDir() / kGameDirName;
}

void SetGameDir(const fs::path& path) {
  InstallStateGlobals& g = Globals();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.game_dir_override = path;
}

fs::path GetPatchDownloadDir() {
  return GetGameDir() / "download";
}

fs::path GetTempDownloadDir() {
  return GetLauncherDir() / kTempDownloadDir;
}

bool ClearTempDownloadDir() {
  if (HasLauncherSwitch(switches::kNotDeleteTempdir))
    return true;
  fs::path dir = GetTempDownloadDir();
  if (!Exists(dir))
    return true;
  std::error_code error;
  fs::remove_all(dir, error);
  if (error) {
    LOG(WARNING) << "cannot delete " << dir << ": " << error.message();
    return false;
  }
  return true;
}

// A non-empty Version text replaces the cached value even when it does not parse to a valid
// version; just a missing file or empty text leaves the cache alone.
DottedVersion GetInstalledVersion(bool force) {
  InstallStateGlobals& g = Globals();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (!force && g.installed_version.IsValid())
      return g.installed_version;
  }
  // Worked out before locking, because GetGameDir locks the same mutex.
  fs::path ini = GetGameDir() / "update.ini";
  std::lock_guard<std::mutex> lock(g.mutex);
  if (Exists(ini)) {
    std::string text = platform::ReadIniString(ini, kSetting, "Version", "", kVersionBufferChars);
    if (!text.empty())
      g.installed_version = DottedVersion::Parse(text);
  }
  return g.installed_version;
}

std::vector<std::string> GetUpdateUrls() {
  fs::path game_dir = GetGameDir();
  fs::path ini = game_dir / "update_pre.ini";
  if (!Exists(ini)) {
    ini = game_dir / "update.ini";
    if (!Exists(ini))
      return {};
  }
  std::optional<platform::IniFile> file = platform::IniFile::Load(ini);
  if (!file)
    return {};
  std::vector<std::string> urls;
  for (int i = 1; i <= 5; ++i) {
    // The first key has no number: i = 1 reads UpdateURL, i = 2 reads UpdateURL2.
    std::string key = i == 1 ? "UpdateURL" : base::StringPrintf("UpdateURL%d", i);
    std::string value =
        platform::TruncateToUtf16Units(file->Get(kSetting, key).value_or(""), kUrlBufferChars - 1);
    if (!value.empty())
      urls.push_back(std::move(value));
  }
  return urls;
}

std::vector<std::string> ParsePatchListVersions(std::string_view body) {
  std::vector<std::string> versions;
  for (const std::string& line :
       base::SplitString(body, "\r\n", true, base::SplitResult::kDropEmpty)) {
    std::vector<std::string> fields =
        base::SplitString(line, " ", true, base::SplitResult::kDropEmpty);
    // "1.2.4 a" yields 1.2.4; a line with one field or three is skipped.
    if (fields.size() == 2 && fields[0].find('#') == std::string::npos)
      versions.push_back(fields[0]);
  }
  return versions;
}

std::vector<std::string> ParsePendingPatchVersions(std::string_view body,
                                                   const DottedVersion& installed) {
  std::vector<std::string> pending;
  for (std::string& version : ParsePatchListVersions(body)) {
    // -1 means the installed version is older than the entry. With 1.2.3 installed, 1.2.4 and
    // 1.3.* are kept and 1.2.3 is dropped; with 1.3.0 installed, 1.3.* is dropped too.
    if (installed.CompareToWildcardString(version) == -1)
      pending.push_back(std::move(version));
  }
  return pending;
}

// An empty result is not remembered as an answer: each call that finds the list empty goes to the
// network again, even without `force`.
std::vector<std::string> GetPendingPatchVersions(bool force) {
  InstallStateGlobals& g = Globals();
  {
    std::lock_guard<std::mutex> lock(g.mutex);
    if (!force && !g.pending_patches.empty())
      return g.pending_patches;
    g.pending_patches.clear();
  }
  std::vector<std::string> urls = GetUpdateUrls();
  DottedVersion installed = GetInstalledVersion(force);
  if (!installed.IsValid())
    return {};
  // The fetch runs without the lock: other threads asking meanwhile see the
  // (empty) list rather than waiting on the network.
  std::string body;
  // A failed fetch also gives an empty body, so the next address is tried. A non-empty body ends
  // the search even if it lists nothing newer.
  for (const std::string& url : urls) {
    body = HttpGetText(url, false, kMaxPatchListBytes);
    if (!body.empty())
      break;
  }
  std::vector<std::string> pending = ParsePendingPatchVersions(body, installed);
  // Callers that fetched at the same time each store their own result, and the last one stays.
  std::lock_guard<std::mutex> lock(g.mutex);
  g.pending_patches = pending;
  return pending;
}

void RefreshPatchState() {
  GetInstalledVersion(true);
  GetPendingPatchVersions(true);
}

// The local checks come first, and the one that may block on the network comes last, reached only
// with the patch switch and an otherwise complete installation.
InstallState QueryInstallState() {
  fs::path game_dir = GetGameDir();
  if (!Exists(game_dir))
    return NeedFullPackage;
  if (IsRepairMode())
    return NeedFullPackage;
  if (!Exists(game_dir / "launch.exe"))
    return NeedFullPackage;
  if (!GetInstalledVersion(false).IsValid())
    return NeedFullPackage;
  if (!IsFullPackageFinished())
    return NeedFullPackage;
  if (!HasLauncherSwitch(switches::kOpenPatchModule))
    return Ready;
  if (!GetPendingPatchVersions(false).empty())
    return NeedPatches;
  return Ready;
}

void MarkFullPackageFinished() {
  fs::path dir = GetLauncherDir();
  if (!Exists(dir))
    return;
  // Written durably: after a power cut the launcher must not find a
  // finished mark that is empty, or none after it moved on.
  platform::WriteFileAtomically(dir / kStateFile, kStateFinished);
}

bool ClearFullPackageFinished() {
  const fs::path dir = GetLauncherDir();
  std::error_code error;
  // A mark that was not there gives false without an error; there is then nothing to flush and the
  // call succeeds.
  const bool removed = fs::remove(dir / kStateFile, error);
  if (error) {
    LOG(WARNING) << "could not remove " << (dir / kStateFile).string() << ": " << error.message();
    return false;
  }
  // The removal must reach the disk before the download writes anything:
  // after a power cut mid-download the mark must not be back.
  std::string flush_error;
  if (removed && !platform::FlushToDisk(dir, &flush_error)) {
    LOG(WARNING) << "could not flush the removal of " << kStateFile << ": " << flush_error;
    return false;
  }
  return true;
}

bool IsFullPackageFinished() {
  fs::path path = GetLauncherDir() / kStateFile;
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return false;
  // Holds 8 bytes, two more than the 6 of "Finish", so that trailing bytes show up in the count:
  // "Finish\r\n" reads 8 and is refused.
  char content[sizeof(kStateFinished) + 1] = {};
  in.read(content, sizeof(content));
  return in.gcount() == static_cast<std::streamsize>(sizeof(kStateFinished) - 1) &&
         std::string_view(content, static_cast<size_t>(in.gcount())) == kStateFinished;
}

void SetFullPackageFinishedFlag() {
  InstallStateGlobals& g = Globals();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.full_package_finished = true;
}

bool GetFullPackageFinishedFlag() {
  InstallStateGlobals& g = Globals();
  std::lock_guard<std::mutex> lock(g.mutex);
  return g.full_package_finished;
}

bool IsRepairMode() {
  return HasLauncherSwitch(switches::kIsRepairFullbag) && !GetFullPackageFinishedFlag();
}

// HasCdnFlag looks at the file's presence, not its content, so an existing file is left as it is.
void SetCdnFlag() {
  fs::path dir = GetLauncherDir();
  if (!Exists(dir) || Exists(dir / kCdnFlagFile))
    return;
  std::ofstream out(dir / kCdnFlagFile, std::ios::binary);
  out << "cdn";
}

// A missing file is no error here, and a failed removal is silently ignored.
void ClearCdnFlag() {
  std::error_code error;
  fs::remove(GetLauncherDir() / kCdnFlagFile, error);
}

bool HasCdnFlag() {
  fs::path dir = GetLauncherDir();
  return Exists(dir) && Exists(dir / kCdnFlagFile);
}

void SetLauncherDirForTesting(const fs::path& path) {
  InstallStateGlobals& g = Globals();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.launcher_dir_override = path;
}

// Leaves the launcher directory override in place, so a fixture may set that directory before
// calling this.
void ResetInstallStateForTesting() {
  InstallStateGlobals& g = Globals();
  std::lock_guard<std::mutex> lock(g.mutex);
  g.game_dir_override.reset();
  g.installed_version = DottedVersion();
  g.pending_patches.clear();
  g.full_package_finished = false;
}
