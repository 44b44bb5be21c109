#include "launcher/process_utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// A process that runs `program` with `argv0` as its first argument, the way
// the Windows compatibility runtime's loader shows the program it runs.
// Returns once the process runs `program`.
platform::Process StartAs(const std::filesystem::path& program, const std::string& argv0) {
  platform::Process process = platform::LaunchProcess(
      {"/bin/bash", "-c", "exec -a \"$0\" \"$1\" 30", argv0, program.string()}, {});
  const std::filesystem::path proc_exe = "/proc/" + std::to_string(process.Pid()) + "/exe";
  for (int i = 0; i < 1000 && process.IsValid(); ++i) {
    std::error_code error;
    if (std::filesystem::read_symlink(proc_exe, error) == program)
      break;
    std::this_thread::sleep_for(10ms);
  }
  return process;
}

// Only copies that lie in the game or launcher directory are ended: a
// same-named program elsewhere (another user's, another game's) runs on, and
// so does one whose place cannot be told.
TEST(ProcessUtilsTest, KillProgramsStartedFromEndsOnlyThoseInTheDirectories) {
  qv_test::ScopedTempDir temp;
  const std::filesystem::path dir = std::filesystem::canonical(temp.path());
  const std::filesystem::path game = dir / "game";
  const std::filesystem::path launcher = dir / "launcher";
  const std::filesystem::path elsewhere = dir / "game2";  // a name that starts alike
  for (const auto& sub : {game / "bin", launcher, elsewhere})
    std::filesystem::create_directories(sub);
  for (const auto& program :
       {game / "bin" / "launch.exe", launcher / "launch.exe", elsewhere / "launch.exe",
        game / "launch", game / "client.exe", elsewhere / "wine64-preloader"}) {
    std::filesystem::copy_file("/bin/sleep", program);
  }
  const std::string wine = (elsewhere / "wine64-preloader").string();
  // The game directory as the runtime names it: drive Z: is the root.
  std::string game_on_z = "Z:" + game.string();
  std::replace(game_on_z.begin(), game_on_z.end(), '/', '\\');
  const struct Case {
    const char* what;
    std::filesystem::path program;
    std::string argv0;
    bool ended;
  } cases[] = {
      {"in the game directory, below", game / "bin" / "launch.exe", "launch.exe", true},
      {"in the launcher directory", launcher / "launch.exe", "launch.exe", true},
      {"elsewhere", elsewhere / "launch.exe", "launch.exe", false},
      {"another name in the game directory", game / "client.exe", "client.exe", false},
      {"a name differing in its ending", game / "launch", "launch", false},
      {"run by the runtime from the game directory (drive Z:)", wine, game_on_z + "\\launch.exe",
       true},
      {"run by the runtime, a Unix path in the game directory", wine,
       (game / "launch.exe").string(), true},
      {"run by the runtime from elsewhere", wine, game_on_z + "\\..\\..\\game2\\launch.exe", false},
      {"run by the runtime from another drive", wine, "C:\\Games\\launch.exe", false},
      {"run by the runtime, a relative name", wine, "launch.exe", false},
  };
  std::vector<platform::Process> processes;
  for (const Case& c : cases) {
    processes.push_back(StartAs(c.program, c.argv0));
    ASSERT_TRUE(processes.back().IsValid()) << c.what;
  }

  KillProgramsStartedFrom("launch.exe", {game, launcher});
  for (size_t i = 0; i < processes.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    int code;
    if (cases[i].ended) {
      EXPECT_TRUE(processes[i].WaitForExitWithTimeout(10s, &code));
    } else {
      EXPECT_EQ(platform::TerminationStatus::kStillRunning,
                processes[i].GetTerminationStatus(&code));
      processes[i].Terminate(0, true);
    }
  }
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
