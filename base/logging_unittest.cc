/*
 * Checks what reaches a real log file, how verbose levels are chosen and how a failed CHECK ends
 * the process. Logger state is process-wide, so the file tests share a fixture that gives them a
 * temporary path and resets the destination afterwards.
 */
#include "base/logging.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace logging {
namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("qv_log_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "qv_test.log").string();
  }
  void TearDown() override {
    // Closes the log file before its directory goes, so later tests do not log into a deleted
    // file.
    InitLogging(LoggingSettings());
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  std::string path_;
};

TEST_F(LogFileTest, LinesCarryThePrefixAndTheOldFileIsReplaced) {
  { std::ofstream(path_) << "line of an earlier run\n"; }
  LoggingSettings settings;
  settings.logging_dest = LOG_TO_FILE;
  settings.log_file = path_;
  settings.delete_old = DELETE_OLD_LOG_FILE;
  ASSERT_TRUE(InitLogging(settings));
  LOG(WARNING) << "pipe error: " << 109;
  // The newline given here is trimmed, so the pattern below expects just one at the end of the
  // line.
  LOG(INFO) << "second\n";
  std::string text = ReadFile(path_);
  EXPECT_EQ(std::string::npos, text.find("earlier run"));
  std::regex line(R"(\[\d{4}/\d{6}:WARNING:logging_unittest\.cc\(\d+\)\] pipe error: 109\n)"
                  R"(\[\d{4}/\d{6}:INFO:logging_unittest\.cc\(\d+\)\] second\n)");
  // regex_match must cover the whole text, so a stray extra line would fail the test too.
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

// A parent hands a child's standard error to the child's log file, opened
// for appending, before the child empties that file for its first line:
// what the child then writes on standard error must still reach the file.
TEST_F(LogFileTest, EmptyingKeepsTheFileOthersAppendTo) {
  { std::ofstream(path_) << "line of an earlier run\n"; }
  // Plays the parent's stream, opened before the file is emptied. Append mode makes its later
  // write land at the new end.
  FILE* console = std::fopen(path_.c_str(), "a");
  ASSERT_NE(nullptr, console);
  LoggingSettings settings{LOG_TO_FILE, path_, DELETE_OLD_LOG_FILE};
  ASSERT_TRUE(InitLogging(settings));
  EXPECT_TRUE(IsLoggingToFile());
  LOG(WARNING) << "log line";
  std::fputs("console line\n", console);
  // Without the flush the text would sit in this stream's buffer and reach the file after the
  // second log line.
  std::fflush(console);
  LOG(WARNING) << "second log line";
  std::fclose(console);
  const std::string text = ReadFile(path_);
  EXPECT_EQ(std::string::npos, text.find("earlier run")) << text;
  const size_t first = text.find("log line");
  const size_t console_line = text.find("\nconsole line\n");
  const size_t second = text.find("second log line");
  // A missing console line gives npos, the largest size_t, which fails the second comparison.
  EXPECT_TRUE(first < console_line && console_line < second) << text;
  InitLogging(LoggingSettings{});
  EXPECT_FALSE(IsLoggingToFile());
}

TEST_F(LogFileTest, AppendKeepsEarlierLinesAndUnopenableFileFails) {
  { std::ofstream(path_) << "kept\n"; }
  LoggingSettings settings{LOG_TO_FILE, path_, APPEND_TO_OLD_LOG_FILE};
  ASSERT_TRUE(InitLogging(settings));
  LOG(ERROR) << "added";
  // Position 0 shows that the old line is still first, not merely present.
  EXPECT_EQ(0u, ReadFile(path_).find("kept\n"));
  EXPECT_NE(std::string::npos, ReadFile(path_).find("ERROR"));
  // Opening creates a missing file but not a missing directory, so this path fails.
  settings.log_file = (dir_ / "missing" / "x.log").string();
  EXPECT_FALSE(InitLogging(settings));
}

TEST(LoggingTest, VmoduleOverridesGlobalLevelByFileName) {
  SetVlogLevel(0);
  SetVmodule("ipc_*=3,other=1");
  // The pattern is compared with "ipc_channel"; directory and extension are gone by then.
  EXPECT_EQ(3, GetVlogLevel("/src/ipc_protocol/ipc_channel.cc"));
  EXPECT_EQ(1, GetVlogLevel("other.cc"));
  EXPECT_EQ(0, GetVlogLevel("unrelated.cc"));
  // Also keeps these overrides from leaking into later tests.
  SetVmodule("");
  EXPECT_EQ(0, GetVlogLevel("/src/ipc_protocol/ipc_channel.cc"));
  EXPECT_EQ("VERBOSE2", SeverityName(-2));
}

TEST(LoggingDeathTest, CheckFailureEndsTheProcessWithTheCondition) {
  // The condition runs in a child process, so abort() does not end the test run. The expected text
  // is a regular expression, hence the escaped '+'.
  EXPECT_DEATH({ CHECK(1 + 1 == 3) << "math"; }, "Check failed: 1 \\+ 1 == 3. math");
}

}  // namespace
}  // namespace logging
