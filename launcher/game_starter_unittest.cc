/*
 * Checks how a game starter's first bytes are turned into a command line, and how that command is
 * then run. The table test calls GameStartCommand directly, so it needs no file or process; the
 * other tests write starters into a temporary directory and go through RunGameStarterAndWait. A
 * refusal shows as an empty argument list in the former and as false in the latter, with the
 * reason in the string passed by pointer.
 */
#include "launcher/game_starter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/local_http_server.h"

namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

TEST(GameStartCommandTest, KindsOfStarter) {
  const fs::path starter = "/games/qv_tech/launch.exe";
  const fs::path wine = "/usr/bin/wine";
  struct Case {
    const char* what;
    // In the ELF case the literal is split after \x7f because E is a hex digit and would otherwise
    // be read as part of the escape.
    std::string head;
    fs::path wine;
    Argv argv;  // empty: refused
  } cases[] = {
      {"shell script", "#!/bin/sh\necho hi\n", wine, {"/bin/sh", starter.string()}},
      {"blank after #! and an argument",
       "#! /usr/bin/env python3 \r\nprint()\n",
       {},
       {"/usr/bin/env", "python3", starter.string()}},
      {"one-line script", "#!/bin/sh", {}, {"/bin/sh", starter.string()}},
      {"relative interpreter", "#!sh\n", wine, {}},
      {"empty interpreter line", "#!\n", wine, {}},
      {"interpreter line without an end", "#!/bin/" + std::string(300, 'x'), wine, {}},
      {"native program",
       std::string("\x7f"
                   "ELF\x02\x01\x01",
                   7),
       {},
       {starter.string()}},
      {"Windows program with a runtime", "MZ\x90", wine, {wine.string(), starter.string()}},
      {"Windows program without one", "MZ\x90", {}, {}},
      {"anything else", "hello", wine, {}},
      {"empty file", "", wine, {}},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(c.argv, GameStartCommand(starter, c.head, c.wine, &why)) << c.what;
    // Holds both ways: a refusal must give a reason, and an accepted starter must leave the string
    // empty.
    EXPECT_EQ(c.argv.empty(), !why.empty()) << c.what << ": " << why;
  }
}

TEST(RunGameStarterTest, ScriptWithoutExecuteBitRunsInTheGameDirectoryAndIsWaitedFor) {
  qv_test::ScopedTempDir temp;
  const fs::path starter = temp.path() / "launch.exe";
  // Sleeps first: a starter that was not waited for would not have
  // written the file yet.
  qv_test::WriteTestFile(starter, "#!/bin/sh\nsleep 0.3\npwd > started.txt\n");
  // Without the execute bit the system refuses to run the file itself, so success proves it went
  // through the interpreter.
  fs::permissions(starter, fs::perms::owner_read | fs::perms::owner_write);

  std::string why;
  ASSERT_TRUE(RunGameStarterAndWait(starter, &why)) << why;
  std::ifstream in(temp.path() / "started.txt");
  std::string dir;
  std::getline(in, dir);
  // The relative started.txt lands here only if this was the script's working directory.
  EXPECT_EQ(fs::canonical(temp.path()).string(), dir);
}

TEST(RunGameStarterTest, MissingOrUnrunnableStarterIsReported) {
  qv_test::ScopedTempDir temp;
  std::string why;
  EXPECT_FALSE(RunGameStarterAndWait(temp.path() / "launch.exe", &why));
  EXPECT_NE(std::string::npos, why.find("missing")) << why;

  fs::create_directories(temp.path() / "dir.exe");
  EXPECT_FALSE(RunGameStarterAndWait(temp.path() / "dir.exe", &why));

  qv_test::WriteTestFile(temp.path() / "text.exe", "not a program");
  // Text left by the refusals above would satisfy the last check without a new reason.
  why.clear();
  EXPECT_FALSE(RunGameStarterAndWait(temp.path() / "text.exe", &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
