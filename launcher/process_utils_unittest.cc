#include "launcher/process_utils.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/process.h"
#include "tests/support/local_http_server.h"

namespace {

using namespace std::chrono_literals;

TEST(ProcessUtilsTest, SingleInstanceNameOfAPath) {
  EXPECT_EQ("Global\\!home!ann!games!demo!launcher", SingleInstanceNameForPath("/home/ann/Games/Demo/launcher"));
  EXPECT_EQ("Global\\d:!games!demo!launcher.exe", SingleInstanceNameForPath("D:\\Games\\Demo\\Launcher.exe"));
  // Only A-Z are lowered: no locale-dependent mapping of other letters.
  EXPECT_EQ("Global\\!opt!\xC3\x84pfel!launcher", SingleInstanceNameForPath("/opt/\xC3\x84pfel/launcher"));
}

TEST(ProcessUtilsTest, KillProcessesByNameIsExactAndCaseSensitive) {
  qv_test::ScopedTempDir dir;
  std::filesystem::copy_file("/bin/sleep", dir.path() / "QVFerrow");
  std::filesystem::copy_file("/bin/sleep", dir.path() / "qvferrow");
  std::filesystem::copy_file("/bin/sleep", dir.path() / "QVFerrow2");
  platform::Process exact = platform::LaunchProcess({(dir.path() / "QVFerrow").string(), "30"}, {});
  platform::Process lower = platform::LaunchProcess({(dir.path() / "qvferrow").string(), "30"}, {});
  platform::Process longer = platform::LaunchProcess({(dir.path() / "QVFerrow2").string(), "30"}, {});
  ASSERT_TRUE(exact.IsValid() && lower.IsValid() && longer.IsValid());

  KillProcessesByName("QVFerrow.exe");
  int code;
  EXPECT_TRUE(exact.WaitForExitWithTimeout(1s, &code));
  EXPECT_EQ(platform::TerminationStatus::kStillRunning, lower.GetTerminationStatus(&code));
  EXPECT_EQ(platform::TerminationStatus::kStillRunning, longer.GetTerminationStatus(&code));
  lower.Terminate(0, true);
  longer.Terminate(0, true);
}

}  // namespace
