// A virtual X screen (Xvfb) for tests that need a real display: windows
// shown for real, a tray host, web pages rendered with software GL. Start()
// picks a free display number, starts the server and points DISPLAY and
// QT_QPA_PLATFORM at it; the destructor stops it, also when the test fails.
//
//   qv_test::VirtualDisplay display;
//   std::string why = display.Start(temp_dir);   // before Qt's application
//   if (!why.empty()) GTEST_SKIP() << why;
//
// Thread: the test's main thread.
#ifndef TESTS_SUPPORT_VIRTUAL_DISPLAY_H_
#define TESTS_SUPPORT_VIRTUAL_DISPLAY_H_

#include <filesystem>
#include <optional>
#include <string>

#include "platform/process.h"

namespace qv_test {

// `name` in the usual program directories, or nothing.
std::optional<std::filesystem::path> FindSystemProgram(const char* name);

class VirtualDisplay {
 public:
  VirtualDisplay() = default;
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  ~VirtualDisplay();

  // Starts a screen of `size` pixels (default: room for a window at scale
  // 200), its log in `log_dir`. Empty on success, else why there is no
  // screen.
  std::string Start(const std::filesystem::path& log_dir, const std::string& size = "2600x1700");
  void Stop();

 private:
  platform::Process xvfb_;
};

}  // namespace qv_test

#endif  // TESTS_SUPPORT_VIRTUAL_DISPLAY_H_
