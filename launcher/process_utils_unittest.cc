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

// Two game installs on one machine: each launcher ends only the workers of
// its own directory, also one whose program file was replaced while it ran.
TEST(ProcessUtilsTest, KillWorkersStartedFromOneLauncherDirectory) {
  qv_test::ScopedTempDir dir;
  const std::filesystem::path mine = dir.path() / "mine";
  const std::filesystem::path other = dir.path() / "other";
  std::filesystem::create_directories(mine);
  std::filesystem::create_directories(other);
  std::filesystem::copy_file("/bin/sleep", mine / "QVFerrow");
  std::filesystem::copy_file("/bin/sleep", other / "QVFerrow");
  platform::Process replaced = platform::LaunchProcess({(mine / "QVFerrow").string(), "30"}, {});
  std::filesystem::remove(mine / "QVFerrow");
  std::filesystem::copy_file("/bin/sleep", mine / "QVFerrow");
  platform::Process current = platform::LaunchProcess({(mine / "QVFerrow").string(), "30"}, {});
  platform::Process others = platform::LaunchProcess({(other / "QVFerrow").string(), "30"}, {});
  ASSERT_TRUE(replaced.IsValid() && current.IsValid() && others.IsValid());

  KillWorkersStartedFrom(mine);
  int code;
  EXPECT_TRUE(replaced.WaitForExitWithTimeout(1s, &code));
  EXPECT_TRUE(current.WaitForExitWithTimeout(1s, &code));
  EXPECT_EQ(platform::TerminationStatus::kStillRunning, others.GetTerminationStatus(&code));
  others.Terminate(0, true);
}

}  // namespace
