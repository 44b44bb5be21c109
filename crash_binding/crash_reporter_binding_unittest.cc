#include "crash_binding/crash_reporter_binding.h"

#include <unistd.h>

#include <climits>

#include "gtest/gtest.h"
#include "tests/support/local_http_server.h"

namespace {

namespace fs = std::filesystem;

std::string CurrentDir() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

// Without a usable library the launcher runs on: start-up fails, the
// current directory is what it was, and the report calls refuse quietly.
TEST(CrashReporterBindingTest, WithoutAUsableLibraryReportingStaysOff) {
  struct Case {
    const char* name;
    const char* library_content;  // null: no library file at all
  } cases[] = {
      {"missing", nullptr},
      {"not a shared library", "garbage, not ELF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv_test::ScopedTempDir launcher_dir;
    if (c.library_content)
      qv_test::WriteTestFile(launcher_dir.path() / "libBrakwell_PC3.so", c.library_content);
    qv_test::WriteTestFile(launcher_dir.path() / "qv_download.log", "log");
    const std::string before = CurrentDir();

    EXPECT_FALSE(StartCrashReporter(launcher_dir.path()));
    EXPECT_EQ(CurrentDir(), before);
    EXPECT_EQ(GetCrashHandlerForTesting(), nullptr);
    EXPECT_FALSE(ReportFilesToCrashReporter({(launcher_dir.path() / "qv_download.log").string()}));
    EXPECT_FALSE(ReportEventToCrashReporter("qvgame-download"));
  }
}

}  // namespace
