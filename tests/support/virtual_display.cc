#include "tests/support/virtual_display.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace qv_test {

namespace fs = std::filesystem;

std::optional<fs::path> FindSystemProgram(const char* name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const fs::path path = fs::path(dir) / name;
    if (access(path.c_str(), X_OK) == 0)
      return path;
  }
  return std::nullopt;
}

namespace {

fs::path LockFile(int display) {
  return "/tmp/.X" + std::to_string(display) + "-lock";
}

fs::path SocketFile(int display) {
  return "/tmp/.X11-unix/X" + std::to_string(display);
}

// The process id an X server wrote into its lock file, or 0.
int LockOwner(int display) {
  std::ifstream lock(LockFile(display));
  int pid = 0;
  return lock >> pid ? pid : 0;
}

// A display is free when no live process holds its lock. A server that was
// killed leaves its lock and socket behind: those are taken over.
bool ClaimDisplay(int display) {
  if (!fs::exists(LockFile(display)))
    return true;
  const int owner = LockOwner(display);
  if (owner > 0 && (kill(owner, 0) == 0 || errno != ESRCH))
    return false;
  std::error_code ignored;
  fs::remove(LockFile(display), ignored);
  fs::remove(SocketFile(display), ignored);
  return !fs::exists(LockFile(display));
}

}  // namespace

VirtualDisplay::~VirtualDisplay() {
  Stop();
}

std::string VirtualDisplay::Start(const fs::path& log_dir, const std::string& size) {
  const std::optional<fs::path> xvfb = FindSystemProgram("Xvfb");
  if (!xvfb)
    return "no X server (the package xvfb is not installed)";
  // A display number nobody holds; another program may take it first, so a
  // few are tried.
  for (int display = 140 + getpid() % 50, tries = 0; tries < 16; ++display, ++tries) {
    if (!ClaimDisplay(display))
      continue;
    platform::LaunchOptions options;
    options.stderr_file = log_dir / "xvfb.log";
    xvfb_ = platform::LaunchProcess({xvfb->string(), ":" + std::to_string(display), "-screen", "0",
                                     size + "x24", "-nolisten", "tcp"},
                                    options);
    // Up once its lock names it and its socket is there (another server
    // that won the race for this number makes ours end).
    auto up = [&] { return LockOwner(display) == xvfb_.Pid() && fs::exists(SocketFile(display)); };
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (xvfb_.IsValid() && !up() && !platform::HasProcessExited(xvfb_.Pid()) &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (xvfb_.IsValid() && up() && !platform::HasProcessExited(xvfb_.Pid())) {
      setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      return std::string();
    }
    Stop();
  }
  return "no X server could be started (see xvfb.log)";
}

void VirtualDisplay::Stop() {
  if (!xvfb_.IsValid())
    return;
  // Asked to end, the server removes its lock and socket; killed, it would
  // leave them for the next test to step around.
  int ignored = 0;
  kill(xvfb_.Pid(), SIGTERM);
  if (!xvfb_.WaitForExitWithTimeout(std::chrono::seconds(5), &ignored))
    xvfb_.Terminate(0, true);
  xvfb_ = platform::Process();
}

}  // namespace qv_test
