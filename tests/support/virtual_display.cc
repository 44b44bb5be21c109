#include "tests/support/virtual_display.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

VirtualDisplay::~VirtualDisplay() {
  Stop();
}

std::string VirtualDisplay::Start(const fs::path& log_dir) {
  const std::optional<fs::path> xvfb = FindSystemProgram("Xvfb");
  if (!xvfb)
    return "no X server (the package xvfb is not installed)";
  // A display number nobody holds; another program may take it first, so a
  // few are tried.
  for (int display = 140 + getpid() % 50, tries = 0; tries < 8; ++display, ++tries) {
    if (fs::exists("/tmp/.X" + std::to_string(display) + "-lock"))
      continue;
    platform::LaunchOptions options;
    options.stderr_file = log_dir / "xvfb.log";
    xvfb_ = platform::LaunchProcess({xvfb->string(), ":" + std::to_string(display), "-screen", "0",
                                     "2600x1700x24", "-nolisten", "tcp"},
                                    options);
    const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(display);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (xvfb_.IsValid() && !fs::exists(socket) && !platform::HasProcessExited(xvfb_.Pid()) &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (xvfb_.IsValid() && fs::exists(socket) && !platform::HasProcessExited(xvfb_.Pid())) {
      setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
      setenv("QT_QPA_PLATFORM", "xcb", 1);
      return std::string();
    }
    Stop();
  }
  return "no X server could be started (see xvfb.log)";
}

void VirtualDisplay::Stop() {
  if (xvfb_.IsValid())
    xvfb_.Terminate(0, true);
  xvfb_ = platform::Process();
}

}  // namespace qv_test
