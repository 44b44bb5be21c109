/*
 * Runs real children through LaunchProcess and checks what the handle, the process list and the
 * single-instance lock report about them. Most children are short /bin/sh scripts or copies of
 * /bin/sleep, so the tests need those programs and a writable temporary directory. Results that a
 * child produces on its own time are polled for, not assumed. Names of files and locks contain
 * getpid(), which keeps test processes running at the same time apart.
 */
#include "platform/process.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/process_iterator.h"
#include "platform/program_names.h"
#include "platform/single_instance.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// In the script, $$ is the shell's own pid, so the signal ends the launched child itself and the
// code is the signal number, not an exit code.
TEST(ProcessTest, ExitCodesAndSignalsMapToStatuses) {
  struct Case {
    const char* script;
    TerminationStatus status;
    int code;
  } cases[] = {
      {"exit 0", TerminationStatus::kNormalTermination, 0},
      {"exit 3", TerminationStatus::kAbnormalTermination, 3},
      {"kill -KILL $$", TerminationStatus::kProcessWasKilled, SIGKILL},
      {"kill -SEGV $$", TerminationStatus::kProcessCrashed, SIGSEGV},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Process child = LaunchProcess({"/bin/sh", "-c", c.script}, {});
    ASSERT_TRUE(child.IsValid());
    int code = -100;
    ASSERT_TRUE(child.WaitForExitWithTimeout(10s, &code));
    // The wait has already reaped the child, so this call must repeat the stored end and write the
    // same code again.
    EXPECT_EQ(c.status, child.GetTerminationStatus(&code));
    EXPECT_EQ(c.code, code);
  }
}

TEST(ProcessTest, LaunchFailuresAreReportedNotHidden) {
  Process missing = LaunchProcess({"/nonexistent/QVFerrow"}, {});
  EXPECT_FALSE(missing.IsValid());
  EXPECT_EQ(ENOENT, missing.launch_error());
  // Starts at 0 so that the -1 expected below can only come from the call.
  int code = 0;
  EXPECT_EQ(TerminationStatus::kLaunchFailed, missing.GetTerminationStatus(&code));
  EXPECT_EQ(-1, code);
  // Never a PATH search: a bare name is refused.
  EXPECT_FALSE(LaunchProcess({"sh", "-c", "exit 0"}, {}).IsValid());
  LaunchOptions bad_dir;
  bad_dir.current_directory = "/nonexistent-dir";
  EXPECT_FALSE(LaunchProcess({"/bin/true"}, bad_dir).IsValid());
}

TEST(ProcessTest, TerminateRunningChildAndWorkingDirectory) {
  auto dir = std::filesystem::temp_directory_path() / ("qv_proc_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  LaunchOptions options;
  options.current_directory = dir;
  // The relative where.txt lands in the child's working directory. With exec, sleep takes over the
  // shell's pid, so Terminate() hits the sleeping process directly and leaves no grandchild
  // behind.
  Process child = LaunchProcess({"/bin/sh", "-c", "pwd > where.txt; exec sleep 30"}, options);
  ASSERT_TRUE(child.IsValid());
  int code = 0;
  // The shell creates the file before pwd writes to it, so existence alone is too early. On
  // failure file_size returns the largest value, which is also above 0, hence the second test of
  // the error.
  auto written = [&] {
    std::error_code error;
    return std::filesystem::file_size(dir / "where.txt", error) > 0 && !error;
  };
  // Waits at most 300 times 10 ms, about 3 s.
  for (int i = 0; i < 300 && !written(); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(TerminationStatus::kStillRunning, child.GetTerminationStatus(&code));
  // A wait that times out must leave the child running and the handle usable for Terminate().
  EXPECT_FALSE(child.WaitForExitWithTimeout(50ms, &code));
  EXPECT_TRUE(child.Terminate(0, true));
  EXPECT_EQ(TerminationStatus::kProcessWasKilled, child.GetTerminationStatus(&code));
  std::string where;
  std::getline(std::ifstream(dir / "where.txt"), where);
  // The temporary directory may be reached through a symbolic link, so its resolved path is
  // compared.
  EXPECT_EQ(std::filesystem::canonical(dir).string(), where);
  std::filesystem::remove_all(dir);
}

TEST(ProcessTest, DetachedChildRunsWithoutAHandle) {
  auto marker = std::filesystem::temp_directory_path() / ("qv_detached_" + std::to_string(getpid()));
  LaunchOptions options;
  options.detached = true;
  options.new_process_group = true;  // as the launcher starts its network tool
  Process child = LaunchProcess({"/bin/sh", "-c", "echo done > " + marker.string()}, options);
  ASSERT_TRUE(child.IsValid());
  // A detached handle has no process id to wait on; the marker file is the only sign that the
  // child ran.
  for (int i = 0; i < 300 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(std::filesystem::exists(marker));
  std::filesystem::remove(marker);
}

TEST(ProcessIteratorTest, FindsByExactExecutableName) {
  auto dir = std::filesystem::temp_directory_path() / ("qv_iter_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The two names differ only in case, which shows that the lookup is case-sensitive.
  std::filesystem::copy_file("/bin/sleep", dir / "QVFerrow");
  std::filesystem::copy_file("/bin/sleep", dir / "qvferrow");
  Process exact = LaunchProcess({(dir / "QVFerrow").string(), "30"}, {});
  Process other_case = LaunchProcess({(dir / "qvferrow").string(), "30"}, {});
  ASSERT_TRUE(exact.IsValid() && other_case.IsValid());
  // Workers of tests running beside this one may be found too: only these
  // two children matter.
  const auto has = [](const std::vector<int>& pids, int pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
  };
  std::vector<int> found = FindProcessesByExeName("QVFerrow");
  EXPECT_TRUE(has(found, exact.Pid()));
  EXPECT_FALSE(has(found, other_case.Pid()));
  for (const ProcessEntry& entry : ListProcesses()) {
    if (entry.pid == exact.Pid()) {
      EXPECT_EQ(getpid(), entry.parent_pid);
    }
  }
  EXPECT_TRUE(KillProcessAndWait(exact.Pid(), 1000ms));
  int code;
  // Killing by pid must still leave the end for the handle to collect.
  EXPECT_TRUE(exact.WaitForExitWithTimeout(1s, &code));
  EXPECT_FALSE(has(FindProcessesByExeName("QVFerrow"), exact.Pid()));
  other_case.Terminate(0, true);
  std::filesystem::remove_all(dir);
}

TEST(SingleInstanceTest, SecondHolderIsRefusedUntilTheFirstGoes) {
  const std::string name = "Global\\!tmp!qv-test-" + std::to_string(getpid()) + "!launcher";
  auto first = std::make_unique<SingleInstanceLock>();
  EXPECT_EQ(SingleInstanceLock::kAcquired, first->Acquire(name));
  SingleInstanceLock second;
  EXPECT_EQ(SingleInstanceLock::kTaken, second.Acquire(name));
  // A refused Acquire leaves the object free to take another name.
  EXPECT_EQ(SingleInstanceLock::kAcquired, second.Acquire(name + "2"));
  // Destroying the first lock releases the name, so the third can take it.
  first.reset();
  SingleInstanceLock third;
  EXPECT_EQ(SingleInstanceLock::kAcquired, third.Acquire(name));
  // Long names still fit the address and stay distinct.
  std::string long_a = "Global\\" + std::string(300, 'a') + "1";
  // The two names differ only in their last character, so merely cutting them to length would make
  // them equal.
  std::string long_b = "Global\\" + std::string(300, 'a') + "2";
  EXPECT_NE(SingleInstanceLock::AddressFor(long_a), SingleInstanceLock::AddressFor(long_b));
  EXPECT_LE(SingleInstanceLock::AddressFor(long_a).size(), 107u);
}

}  // namespace
}  // namespace platform
