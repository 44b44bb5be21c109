/*
 * Runs the install-state functions on real file trees in a temporary directory and, for patch
 * lists, against a local HTTP server. Caches, overrides and switches belong to the process, so the
 * fixture resets the state before and after each test and points the launcher directory at a new
 * tree. InstallGame writes a tree that counts as ready; the tests then alter files or switches and
 * check how the answers change.
 */
#include "install/install_state.h"

#include <gtest/gtest.h>

#include "base/command_line.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;
using qv_test::WriteTestFile;

class InstallStateTest : public ::testing::Test {
 protected:
  // Creates the launcher directory but not the game directory, which the first check of
  // DecisionOverFileTrees relies on.
  void SetUp() override {
    launcher_dir_ = temp_.path() / "launcher";
    game_dir_ = launcher_dir_ / "qv_tech";
    fs::create_directories(launcher_dir_);
    SetLauncherDirForTesting(launcher_dir_);
    ResetInstallStateForTesting();
    qv_test::SetProcessSwitches({});
  }
  void TearDown() override {
    ResetInstallStateForTesting();
    base::CommandLine::Reset();
  }

  // `url_lines` lands in [Setting] unchanged, so it must bring its own line ends.
  void InstallGame(const std::string& version, const std::string& url_lines) {
    WriteTestFile(game_dir_ / "launch.exe", "#!/bin/sh\n");
    WriteTestFile(game_dir_ / "update.ini", "[Setting]\r\nVersion=" + version + "\r\n" + url_lines);
    WriteTestFile(launcher_dir_ / "state.data", "Finish");
  }

  qv_test::ScopedTempDir temp_;
  fs::path launcher_dir_;
  fs::path game_dir_;
};

TEST_F(InstallStateTest, DecisionOverFileTrees) {
  EXPECT_EQ(NeedFullPackage, QueryInstallState());  // no game directory
  fs::create_directories(game_dir_);
  EXPECT_EQ(NeedFullPackage, QueryInstallState());  // no launch.exe
  InstallGame("1.2.3", "");
  EXPECT_EQ(Ready, QueryInstallState());

  // Two extra bytes are enough to void the mark, since the content must match exactly.
  WriteTestFile(launcher_dir_ / "state.data", "Finish\r\n");
  EXPECT_FALSE(IsFullPackageFinished());
  EXPECT_EQ(NeedFullPackage, QueryInstallState());
  MarkFullPackageFinished();
  EXPECT_TRUE(IsFullPackageFinished());

  qv_test::SetProcessSwitches({"--is_repair_fullbag"});
  EXPECT_EQ(NeedFullPackage, QueryInstallState());
  SetFullPackageFinishedFlag();  // a repair finished in this run ends repair mode
  EXPECT_EQ(Ready, QueryInstallState());
}

TEST_F(InstallStateTest, InvalidVersionNeedsTheFullPackage) {
  // The leading zero makes the version invalid, and after the reset in SetUp no earlier valid one
  // can stand in for it.
  InstallGame("01.2.3", "");
  EXPECT_EQ(NeedFullPackage, QueryInstallState());
  ResetInstallStateForTesting();
  InstallGame("", "");
  EXPECT_EQ(NeedFullPackage, QueryInstallState());
  // A later valid read is kept when the key turns empty again.
  WriteTestFile(game_dir_ / "update.ini", "[Setting]\nVersion=2.0\n");
  EXPECT_EQ("2.0", GetInstalledVersion(true).ToString());
  WriteTestFile(game_dir_ / "update.ini", "[Setting]\nVersion=\n");
  EXPECT_EQ("2.0", GetInstalledVersion(true).ToString());
}

TEST_F(InstallStateTest, UpdateUrlsPreferUpdatePreIni) {
  InstallGame("1.0", "UpdateURL=http://a\r\nUpdateURL3=http://c\r\nUpdateURL5=http://e\r\n");
  EXPECT_EQ((std::vector<std::string>{"http://a", "http://c", "http://e"}), GetUpdateUrls());
  WriteTestFile(game_dir_ / "update.ini", "[Setting]\nVersion=1.0\nUpdateURL3=http://c\n");
  EXPECT_EQ((std::vector<std::string>{"http://c"}), GetUpdateUrls());
  // The file's mere existence decides: it names no address, yet there is no fallback to
  // update.ini.
  WriteTestFile(game_dir_ / "update_pre.ini", "[Setting]\nVersion=9.9\n");
  EXPECT_TRUE(GetUpdateUrls().empty());
  EXPECT_EQ("1.0", GetInstalledVersion(true).ToString());  // still from update.ini
}

TEST_F(InstallStateTest, PendingPatchesFromTheFirstAnsweringServer) {
  qv_test::ScopedTempDir web;
  WriteTestFile(web.path() / "patch" / "list.txt", "1.2.4 a\r\n1.2.3 b\r\n1.3.* c\r\n");
  WriteTestFile(web.path() / "empty.txt", "");
  // Over a mebibyte is not a patch list, whatever it starts with.
  std::string huge = "9.9.9 a\n";
  // 1,048,577 bytes, one over the limit. Were the body accepted, its first line would make 9.9.9
  // pending.
  huge.resize((1 << 20) + 1, '#');
  WriteTestFile(web.path() / "huge.txt", huge);
  qv_test::LocalHttpServer server(web.path());
  ASSERT_TRUE(server.Start());
  // The first three addresses each give an empty body, so the fourth supplies the list and the
  // fifth is not contacted.
  InstallGame("1.2.3", "UpdateURL=" + server.Url("/missing.txt") + "\nUpdateURL2=" +
                           server.Url("/empty.txt") + "\nUpdateURL3=" + server.Url("/huge.txt") +
                           "\nUpdateURL4=" + server.Url("/patch/list.txt") +
                           "\nUpdateURL5=http://127.0.0.1:1/refused\n");

  EXPECT_EQ(Ready, QueryInstallState());  // patching only with open_patch_module
  qv_test::SetProcessSwitches({"--open_patch_module"});
  // This call fetches and caches the list; the unforced call after it is answered from that cache.
  EXPECT_EQ(NeedPatches, QueryInstallState());
  EXPECT_EQ((std::vector<std::string>{"1.2.4", "1.3.*"}), GetPendingPatchVersions(false));

  // Patched to 1.3.0: the cached list stays until forced.
  WriteTestFile(game_dir_ / "update.ini",
                "[Setting]\nVersion=1.3.0\nUpdateURL=" + server.Url("/patch/list.txt") + "\n");
  EXPECT_EQ(2u, GetPendingPatchVersions(false).size());
  // Against 1.3.0 the entry 1.2.4 is older and 1.3.* matches, so nothing stays pending.
  RefreshPatchState();
  EXPECT_TRUE(GetPendingPatchVersions(false).empty());
  EXPECT_EQ(Ready, QueryInstallState());
}

TEST_F(InstallStateTest, FlagFilesAndTempDownloadDir) {
  EXPECT_FALSE(HasCdnFlag());
  SetCdnFlag();
  EXPECT_TRUE(HasCdnFlag());
  ClearCdnFlag();
  EXPECT_FALSE(HasCdnFlag());

  WriteTestFile(GetTempDownloadDir() / "part" / "file.tmp", "partial");
  qv_test::SetProcessSwitches({"--not_delete_tempdir"});
  EXPECT_TRUE(ClearTempDownloadDir());
  EXPECT_TRUE(fs::exists(GetTempDownloadDir()));
  qv_test::SetProcessSwitches({});
  EXPECT_TRUE(ClearTempDownloadDir());
  EXPECT_FALSE(fs::exists(GetTempDownloadDir()));
  // Deleting a directory that is already gone counts as success.
  EXPECT_TRUE(ClearTempDownloadDir());

  SetGameDir(temp_.path() / "elsewhere");
  EXPECT_EQ(temp_.path() / "elsewhere" / "download", GetPatchDownloadDir());
}

}  // namespace
