/*
 * Checks the process helpers against what the system itself reports, such as getpid(),
 * pthread_getname_np() and the exit status of a child. Calls that end the process run as death
 * tests in a child; the other tests act on the test process itself, so an effect such as ignored
 * broken pipes outlasts its test.
 */
#include "platform/current_process.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace platform {
namespace {

TEST(CurrentProcessTest, FactsOfThisProcess) {
  EXPECT_EQ(CurrentProcessId(), static_cast<int>(getpid()));
  EXPECT_EQ(IsPrivilegedUser(), geteuid() == 0);
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(IsTerminal(file));
  fclose(file);
}

// Names longer than the system keeps are cut rather than dropped.
TEST(CurrentProcessTest, ThreadNames) {
  struct Case {
    const char* given;
    const char* kept;
  } cases[] = {{"CrashUpload", "CrashUpload"}, {"AVeryLongThreadNameIndeed", "AVeryLongThread"}};
  for (const Case& c : cases) {
    std::string seen;
    // A thread of its own keeps the test thread's name unchanged. The longer name comes back as
    // its first 15 bytes.
    std::thread([&] {
      SetCurrentThreadName(c.given);
      char name[32] = {};
      pthread_getname_np(pthread_self(), name, sizeof(name));
      seen = name;
    }).join();
    EXPECT_EQ(seen, c.kept);
  }
}

TEST(CurrentProcessTest, EnvironmentVariables) {
  ASSERT_TRUE(SetEnvVar("QV_CURRENT_PROCESS_TEST", "值"));
  EXPECT_STREQ(getenv("QV_CURRENT_PROCESS_TEST"), "值");
  unsetenv("QV_CURRENT_PROCESS_TEST");
}

TEST(CurrentProcessTest, BrokenPipesAreErrors) {
  IgnoreBrokenPipes();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // With the reading end closed, the write below would raise SIGPIPE and end the test run if that
  // signal kept its default action.
  close(ends[0]);
  EXPECT_EQ(write(ends[1], "x", 1), -1);
  close(ends[1]);
}

TEST(CurrentProcessDeathTest, EndingAtOnce) {
  // The threadsafe style starts the test program anew for the child instead of continuing from a
  // bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit handlers do not run: one that would change the status never does.
  EXPECT_EXIT(
      {
        atexit([] { _exit(9); });
        ExitImmediately(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EXIT(KillCurrentProcess(), testing::KilledBySignal(SIGKILL), "");
}

}  // namespace
}  // namespace platform
