/*
 * Ends leftover processes according to where their program lies, keeps the launcher's
 * single-instance name and door bell, and starts the network tool. IsAnotherInstanceRunning fills
 * two process-wide slots, first the lock and then, if the name was acquired, the door bell;
 * SecondStartDoorbell returns null until that has happened. A second copy derives the same name
 * from its own path and uses it to ring the first.
 */
#include "launcher/process_utils.h"

#include <algorithm>
#include <memory>

#include "base/logging.h"
#include "platform/instance_doorbell.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_iterator.h"
#include "platform/program_names.h"
#include "platform/single_instance.h"

namespace {

constexpr base::TimeDelta kKillWait(1000);

// Held for the life of the process; the name goes away with it.
std::unique_ptr<platform::SingleInstanceLock>& SingleInstanceSlot() {
  // Never deleted, so no static destructor gives the name up while the process is still exiting.
  static auto* slot = new std::unique_ptr<platform::SingleInstanceLock>;
  return *slot;
}

// Whether `path` lies in `dir` or below (both absolute and normal).
bool IsInside(const std::filesystem::path& path, const std::filesystem::path& dir) {
  // Compares whole path components, not characters: against /a/game, /a/game2/x gives ../game2/x
  // and is outside, while /a/game/bin/x gives bin/x and is inside. The directory itself gives "."
  // and does not count.
  const std::filesystem::path relative = path.lexically_relative(dir);
  return !relative.empty() && *relative.begin() != "." && *relative.begin() != "..";
}

// Beside the name, while this launcher holds it.
std::unique_ptr<platform::InstanceDoorbell>& DoorbellSlot() {
  static auto* slot = new std::unique_ptr<platform::InstanceDoorbell>;
  return *slot;
}

std::string RunningInstanceName() {
  return SingleInstanceNameForPath(platform::GetExecutablePath().string());
}

}  // namespace

void KillProgramsStartedFrom(const std::string& image_name,
                             const std::vector<std::filesystem::path>& dirs) {
  std::vector<std::filesystem::path> roots;
  for (const std::filesystem::path& dir : dirs) {
    std::error_code error;
    // Roots and program paths are resolved the same way, so links or ".." parts do not mislead the
    // purely textual IsInside. A directory that fails to resolve is dropped; with none left, no
    // process is ended.
    std::filesystem::path root = std::filesystem::weakly_canonical(dir, error);
    if (!error && root.is_absolute())
      roots.push_back(std::move(root));
  }
  const std::string name = platform::ProgramFileName(image_name);
  for (const platform::ProcessEntry& entry : platform::ListProcesses()) {
    if (entry.exe_name != name || entry.program_path.empty())
      continue;
    std::error_code error;
    const std::filesystem::path program =
        std::filesystem::weakly_canonical(entry.program_path, error);
    if (error)
      continue;
    const bool ours = std::any_of(roots.begin(), roots.end(),
                                  [&](const auto& root) { return IsInside(program, root); });
    if (ours)
      platform::KillProcessAndWait(entry.pid, kKillWait);
  }
}

void KillWorkersStartedFrom(const std::filesystem::path& launcher_dir) {
  const std::filesystem::path worker =
      launcher_dir / platform::ProgramFileName(platform::kWorkerProgram);
  for (platform::ProcessId pid : platform::FindProcessesByExePath(worker))
    platform::KillProcessAndWait(pid, kKillWait);
}

std::string SingleInstanceNameForPath(std::string_view exe_path) {
  std::string name = "Global\\";
  for (char c : exe_path) {
    // Paths that differ only in A-Z case or in the kind of slash share one name and count as the
    // same launcher: D:\Games\a.exe and d:/games/A.exe both give Global\d:!games!a.exe.
    if (c == '\\' || c == '/')
      c = '!';
    else if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
    name += c;
  }
  return name;
}

bool IsAnotherInstanceRunning() {
  auto& slot = SingleInstanceSlot();
  slot = std::make_unique<platform::SingleInstanceLock>();
  const std::string name = RunningInstanceName();
  // Only kTaken counts as another copy. If the name could be neither acquired nor found taken, the
  // launcher still starts, but without a door bell.
  const platform::SingleInstanceLock::Result result = slot->Acquire(name);
  if (result == platform::SingleInstanceLock::kTaken)
    return true;
  // Only the holder of the name may take over the door bell's name.
  if (result != platform::SingleInstanceLock::kAcquired)
    return false;
  auto doorbell = std::make_unique<platform::InstanceDoorbell>();
  // Stored only once it listens, so a non-null slot means a working door bell; a failure here does
  // not stop the launcher.
  if (doorbell->Listen(platform::InstanceDoorbell::NameFor(name)))
    DoorbellSlot() = std::move(doorbell);
  return false;
}

platform::InstanceDoorbell* SecondStartDoorbell() {
  return DoorbellSlot().get();
}

bool AskRunningInstanceToShow() {
  return platform::InstanceDoorbell::Ring(
      platform::InstanceDoorbell::NameFor(RunningInstanceName()));
}

void StartNetworkToolInBackground(const std::filesystem::path& launcher_dir) {
  std::filesystem::path tool =
      launcher_dir / platform::ProgramFileName(platform::kNetworkCheckProgram);
  platform::LaunchOptions options;
  options.detached = true;
  // In a group of its own, the tool is not hit by signals sent to the launcher's group, such as
  // Ctrl+C in a terminal.
  options.new_process_group = true;
  // The tool writes its own log; its console report would only run into the
  // launcher's output.
  options.stdout_file = "/dev/null";
  options.stderr_file = "/dev/null";
  platform::Process process = platform::LaunchProcess({tool.string(), "--no-popup"}, options);
  if (!process.IsValid()) {
    LOG(WARNING) << "Failed to launch qvnetworkcheck.exe, error=" << process.launch_error();
  }
}
