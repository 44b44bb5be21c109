// What every shipped program and tool says when asked how to use it: --help
// and --version answer on standard output with exit code 0; a tool given a
// switch it does not know shows its usage on standard error and exits 2. The
// launcher and the worker ignore unknown switches (players' old shortcuts,
// the logging switches the launcher copies onto the worker) and still answer.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/version.h"
#include "platform/process.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;

enum class Answer {
  kUsage,       // usage on standard output, exit 0
  kVersion,     // "<program> <version>" on standard output, exit 0
  kUsageError,  // usage on standard error, exit 2
};

struct Case {
  const char* program;
  std::vector<std::string> args;
  Answer answer;
};

const char* const kTools[] = {"qvpublish", "qvpublish-patch", "qvpatch", "ferrow_cli"};
// Programs that ignore switches they do not know.
const char* const kPrograms[] = {"launcher", "QVFerrow"};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (const char* tool : kTools) {
    cases.push_back({tool, {"--help"}, Answer::kUsage});
    cases.push_back({tool, {"-h"}, Answer::kUsage});
    cases.push_back({tool, {"--version"}, Answer::kVersion});
    cases.push_back({tool, {"--no-such-switch"}, Answer::kUsageError});
  }
  for (const char* program : kPrograms) {
    cases.push_back({program, {"--help"}, Answer::kUsage});
    cases.push_back({program, {"--version"}, Answer::kVersion});
    cases.push_back({program, {"--no-such-switch", "--help"}, Answer::kUsage});
    // Their switches take every form: "/name", "-name", any letter case.
    cases.push_back({program, {"/HELP"}, Answer::kUsage});
    cases.push_back({program, {"-Version"}, Answer::kVersion});
  }
#ifdef QV_HAVE_NETWORKCHECK
  // The diagnostics tool ignores switches it does not know (it is started
  // with the launcher's switches in mind), so an unknown one runs the check.
  for (const char* arg : {"--help", "-h"})
    cases.push_back({"qvnetworkcheck", {arg}, Answer::kUsage});
  cases.push_back({"qvnetworkcheck", {"--version"}, Answer::kVersion});
#endif
  // qvpatch's commands need their arguments; a missing one is a usage error.
  cases.push_back({"qvpatch", {"apply", "only-a-file"}, Answer::kUsageError});
  return cases;
}

TEST(ProgramUsageTest, HelpVersionAndUnknownSwitches) {
  qv_test::ScopedTempDir temp;
  for (const Case& c : Cases()) {
    std::string label = c.program;
    for (const std::string& arg : c.args)
      label += " " + arg;
    SCOPED_TRACE(label);

    std::vector<std::string> argv = {(fs::path(QV_LAUNCHER_DIR) / c.program).string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    platform::LaunchOptions options;
    options.current_directory = temp.path();
    options.stdout_file = temp.path() / "stdout";
    options.stderr_file = temp.path() / "stderr";
    platform::Process process = platform::LaunchProcess(argv, options);
    ASSERT_TRUE(process.IsValid());
    int code = -1;
    ASSERT_TRUE(process.WaitForExitWithTimeout(base::TimeDelta(30000), &code));
    const std::string out = qv_test::ReadTestFile(temp.path() / "stdout");
    const std::string err = qv_test::ReadTestFile(temp.path() / "stderr");
    const std::string usage = std::string("usage: ") + c.program + " ";

    switch (c.answer) {
      case Answer::kUsage:
        EXPECT_EQ(code, 0);
        EXPECT_EQ(out.rfind(usage, 0), 0u) << out;
        EXPECT_EQ(out.back(), '\n');
        EXPECT_EQ(err, "");
        break;
      case Answer::kVersion:
        EXPECT_EQ(code, 0);
        EXPECT_EQ(out, std::string(c.program) + " " + base::kProductVersion + "\n");
        EXPECT_EQ(err, "");
        break;
      case Answer::kUsageError:
        EXPECT_EQ(code, 2);
        EXPECT_EQ(out, "");
        EXPECT_NE(err.find(usage), std::string::npos) << err;
        break;
    }
    // Nothing started: no log, no state file, no download folder.
    EXPECT_EQ(qv_test::ReadTree(temp.path()).size(), 2u);
  }
}

}  // namespace
