// Faults while an update file is applied (qvpatch apply, which applies it
// exactly as the launcher does): the applier killed after every section in
// turn, the order in which its writes reach the disk, and a full disk.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "platform/paths.h"
#include "platform/process.h"
#include "tests/faults/scoped_tmpfs.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"
#include "update_file/bz_update_helper.h"
#include "update_file/patch_reporter.h"
#include "update_file/update_file_format.h"
#include "update_file/update_file_writer.h"

namespace qv_test {
namespace {

namespace fs = std::filesystem;

// The defaults describe a tool that never launched, so Run can hand the struct back untouched when
// LaunchProcess gives an invalid process.
struct ToolRun {
  platform::TerminationStatus status = platform::TerminationStatus::kLaunchFailed;
  int code = -1;
  std::string output;
};

// Each test starts from the same three things built by SetUp: an old tree, a new tree and the
// update file between them. A test copies old_dir_ before applying anything, so the trees used for
// comparison stay unchanged.
class ApplierFaultsTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string maker = std::string(QV_SOURCE_DIR) + "/tools/demo_game/make_demo_game.py";
    old_dir_ = temp_.path() / "old";
    new_dir_ = temp_.path() / "new";
    // Both trees are generated with the same seed, file count and size, so they differ just by
    // what --version and --release change. With different seeds the update would no longer be a
    // small step between two related trees.
    ASSERT_TRUE(RunTool({"/usr/bin/python3", maker, "--out", old_dir_.string(), "--version",
                         "1.0.0", "--files", "10", "--size-mb", "4", "--seed", "3"}));
    ASSERT_TRUE(
        RunTool({"/usr/bin/python3", maker, "--out", new_dir_.string(), "--version", "1.0.1",
                 "--files", "10", "--size-mb", "4", "--seed", "3", "--release", "1"}));
    const fs::path tree = temp_.path() / "tree";
    ASSERT_TRUE(
        RunTool({Tool("qvpublish-patch"), "--old", old_dir_.string(), "--new", new_dir_.string(),
                 "--out", tree.string(), "--content-url", "http://127.0.0.1:1/content"}));
    // The search goes by file name through the whole published tree, so the tests don't depend on
    // the directory in which the publisher places the file. If there is none, patch_ stays empty
    // and the assertion below stops the test.
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      if (entry.path().filename() == "patch1.0.1.tw2")
        patch_ = entry.path();
    }
    ASSERT_FALSE(patch_.empty());
    // The section count is read from the tool's own summary: "end: 7 sections" gives sections_ =
    // 7. The kill test loops up to this number, and the minimum of 3 makes sure it also has points
    // to kill at between the first and the last section.
    ToolRun inspect = Run({Tool("qvpatch"), "inspect", patch_.string()});
    std::smatch match;
    ASSERT_TRUE(std::regex_search(inspect.output, match, std::regex("end: (\\d+) sections")))
        << inspect.output;
    sections_ = std::stoi(match[1]);
    ASSERT_GE(sections_, 3) << inspect.output;
    new_tree_ = ReadTree(new_dir_);
  }

  static std::string Tool(const char* name) { return (fs::path(QV_LAUNCHER_DIR) / name).string(); }

  // A copy of the published update file with its sections reordered so
  // that update.ini comes first: the applier must not rely on the
  // publisher's order.
  fs::path VersionFirstCopy() {
    // The copy keeps the published file name and lives in its own directory, so patch_ is not
    // overwritten while the reader below is using it.
    const fs::path copy = temp_.path() / "version_first" / patch_.filename();
    fs::create_directories(copy.parent_path());
    PatchReporter quiet(nullptr, /*to_stdout=*/false);
    BzUpdateHelper reader(&quiet);
    EXPECT_TRUE(reader.Open(PackedVersion(), patch_.filename().string(), patch_.string()));
    std::vector<std::string> sections;
    while (const UpdateSec* section = reader.GetUpdateSec()) {
      // The 16 bytes are four 32-bit fields: kind, new length, name length and data size; the 1 is
      // the NUL after the name. For "update.ini" with 100 data bytes this makes 16 + 10 + 1 + 100
      // = 127: the data size goes to offset 23 and the data to 27, ending exactly at 127.
      std::string raw(16 + section->name.size() + 1 + section->data_size, '\0');
      auto* p = reinterpret_cast<uint8_t*>(raw.data());
      StoreLE32(p, section->kind);
      StoreLE32(p + 4, section->new_length);
      // The stored name length counts the NUL. The NUL itself is never written, because the string
      // was created filled with zero bytes.
      StoreLE32(p + 8, static_cast<uint32_t>(section->name.size() + 1));
      memcpy(p + 12, section->name.data(), section->name.size());
      const size_t data_at = 12 + section->name.size() + 1;
      StoreLE32(p + data_at, section->data_size);
      memcpy(p + data_at + 4, section->data, section->data_size);
      const bool version = section->name == "update.ini" || section->name == "/update.ini";
      // Other sections are appended, so they keep their published order among themselves and just
      // the version section moves.
      sections.insert(version ? sections.begin() : sections.end(), std::move(raw));
    }
    // A null section ends the loop, and finished() has to confirm that this was the end of the
    // file and not a read error; otherwise a truncated copy would be tested.
    EXPECT_TRUE(reader.finished()) << reader.error_text();
    EXPECT_NE(sections.front().find("update.ini"), std::string::npos);
    // With a single section, front and back would be the same one. This check makes sure that
    // another section really follows update.ini.
    EXPECT_EQ(sections.back().find("update.ini"), std::string::npos);
    UpdateFileWriter writer;
    EXPECT_TRUE(writer.Open(copy.string(), PackedVersion()));
    for (const std::string& raw : sections)
      EXPECT_TRUE(writer.WritePayload(raw));
    EXPECT_TRUE(writer.Finish());
    return copy;
  }

  static uint32_t PackedVersion() { return PackPatchVersion("1.0.1"); }

  // Runs a tool to its end and returns its status, exit code and output. The output file has one
  // fixed path per fixture, so runs must follow one another and never overlap.
  ToolRun Run(const std::vector<std::string>& argv) {
    ToolRun run;
    platform::LaunchOptions options;
    options.stdout_file = temp_.path() / "tool.out";
    platform::Process process = platform::LaunchProcess(argv, options);
    if (!process.IsValid())
      return run;
    // A tool that outlasts the limit is terminated, and the status is read afterwards in either
    // case, so a hang shows up as a failed expectation and doesn't block the test.
    if (!process.WaitForExitWithTimeout(base::TimeDelta(120000), &run.code))
      process.Terminate(1, true);
    run.status = process.GetTerminationStatus(&run.code);
    run.output = ReadTestFile(options.stdout_file);
    return run;
  }

  ToolRun Apply(const fs::path& game, std::vector<std::string> before = {}) {
    return ApplyFile(patch_, game, std::move(before));
  }

  // `before` is put in front of the qvpatch command line, which lets a program such as strace
  // start the applier: {strace, -f} becomes strace -f qvpatch apply, followed by the update file,
  // 1.0.1 and the game directory.
  ToolRun ApplyFile(const fs::path& patch,
                    const fs::path& game,
                    std::vector<std::string> before = {}) {
    before.insert(before.end(), {Tool("qvpatch"), "apply", patch.string(), "1.0.1", game.string()});
    return Run(before);
  }

  // The game in `dir` holds the old version, or the new one, and never the
  // new update.ini beside an old file.
  void ExpectNeverNewVersionBesideOldFiles(const fs::path& dir) {
    std::map<std::string, std::string> tree = ReadTree(dir);
    tree.erase("filler");
    // A tree that still has the old update.ini passes even if some files are already new, because
    // a rerun can finish from there. A missing update.ini reads as an empty string through
    // operator[] and is treated as not new.
    if (tree["update.ini"] == new_tree_["update.ini"]) {
      EXPECT_TRUE(tree == new_tree_) << "update.ini says 1.0.1 while another file is old";
    }
  }

  ScopedTempDir temp_;
  fs::path old_dir_, new_dir_, patch_;
  int sections_ = 0;
  std::map<std::string, std::string> new_tree_;
};

// Killed after every section in turn, with the sections in the publisher's
// order (update.ini last) and with update.ini first: the version never moves
// ahead of the files, and a rerun reaches 1.0.1.
TEST_F(ApplierFaultsTest, KilledAfterEverySectionARerunConverges) {
  const struct {
    const char* order;
    fs::path patch;
  } cases[] = {
      {"published", patch_},
      {"update.ini first", VersionFirstCopy()},
  };
  for (const auto& c : cases) {
    int converged = 0;
    // Both ends are included, so 3 sections give four kills, after 0, 1, 2 and 3 sections. The
    // last one hits the applier when all sections are done but the run has not yet ended.
    for (int n = 0; n <= sections_; ++n) {
      SCOPED_TRACE(std::string(c.order) + ", killed after " + std::to_string(n) + " sections");
      // &c - cases is the index of the case, so the second order killed after 2 sections uses
      // game1_2. It works because c is a reference into the array; a copy would have an unrelated
      // address.
      const fs::path game =
          temp_.path() / ("game" + std::to_string(&c - cases) + "_" + std::to_string(n));
      fs::copy(old_dir_, game, fs::copy_options::recursive);
      ToolRun killed;
      {
        // The variable is set just for this block. The rerun below must start without it, or it
        // would be killed as well.
        ScopedEnv hook("QVPATCH_KILL_AFTER_SECTIONS", std::to_string(n));
        killed = ApplyFile(c.patch, game);
      }
      // Proves that the kill took place. An applier that ignored the hook would finish normally,
      // and the rerun would then show nothing about recovery.
      EXPECT_EQ(killed.status, platform::TerminationStatus::kProcessWasKilled);
      ExpectNeverNewVersionBesideOldFiles(game);
      ToolRun rerun = ApplyFile(c.patch, game);
      EXPECT_EQ(rerun.code, 0) << rerun.output;
      EXPECT_TRUE(ReadTree(game) == new_tree_) << "the rerun did not reach 1.0.1";
      if (rerun.code == 0 && ReadTree(game) == new_tree_)
        ++converged;
    }
    std::printf(
        "[faults] applier kills (%s): %d sections, killed after each of 0..%d, reruns "
        "converged: %d of %d\n",
        c.order, sections_, sections_, converged, sections_ + 1);
  }
}

// What strace sees of one run: every file the run wrote has been flushed
// (fdatasync or fsync on a descriptor of it) before update.ini is renamed
// into place, so a power cut can never leave update.ini newer than a file.
TEST_F(ApplierFaultsTest, EveryChangedFileIsOnDiskBeforeTheVersionFile) {
  const fs::path strace = platform::FindProgramOnPath("strace");
  if (strace.empty())
    GTEST_SKIP() << "strace is not installed (scripts/install-deps.sh installs it)";
  const fs::path game = temp_.path() / "game";
  fs::copy(old_dir_, game, fs::copy_options::recursive);
  const fs::path trace = temp_.path() / "trace";
  ToolRun run = Apply(game, {strace.string(), "-f", "-qq", "-o", trace.string(), "-e",
                             "trace=open,openat,fsync,fdatasync,rename,renameat,renameat2"});
  // A failed run with an empty trace means that strace could not attach, so the test is skipped. A
  // failure with trace lines goes on to the assertion below and counts as a fault of the applier.
  if (run.code != 0 && ReadTestFile(trace).empty())
    GTEST_SKIP() << "strace cannot trace here (no ptrace): " << run.output;
  ASSERT_EQ(run.code, 0) << run.output;
  ASSERT_TRUE(ReadTree(game) == new_tree_);

  const std::string root = game.string() + "/";
  // Closing is not traced. When a descriptor number is reused, the next open simply replaces its
  // path, so a later sync is credited to the newest file.
  std::map<int, std::string> open_files;  // descriptor → path
  std::set<std::string> written, flushed;
  bool version_file_placed = false;
  std::istringstream lines(ReadTestFile(trace));
  std::string line;
  // For openat(AT_FDCWD, "/g/a", O_WRONLY|O_CREAT, 0644) = 5 the groups are /g/a, O_WRONLY|O_CREAT
  // and 5. A failed call returns -1 and doesn't match, as the result must start with a digit.
  const std::regex open_call(
      R"re(open(?:at)?\((?:AT_FDCWD, )?"([^"]+)", ([A-Z_|]+)[^)]*\)\s+= (\d+))re");
  const std::regex sync_call(R"re(f(?:data)?sync\((\d+)\)\s+= 0)re");
  const std::regex rename_call(R"re(rename(?:at2?)?\(.*"([^"]+)".*"([^"]+)".*\)\s+= 0)re");
  std::smatch match;
  while (std::getline(lines, line)) {
    if (std::regex_search(line, match, open_call)) {
      const std::string path = match[1];
      open_files[std::stoi(match[3])] = path;
      bool writes = match[2].str().find("O_WRONLY") != std::string::npos ||
                    match[2].str().find("O_RDWR") != std::string::npos;
      // Files opened after update.ini is in place are not collected, since the rule is about what
      // came before it. Paths are kept as opened, so a file written under a temporary name is
      // checked under that name.
      if (writes && path.rfind(root, 0) == 0 && !version_file_placed)
        written.insert(path);
    } else if (std::regex_search(line, match, sync_call)) {
      flushed.insert(open_files[std::stoi(match[1])]);
    } else if (std::regex_search(line, match, rename_call) && match[2] == root + "update.ini") {
      version_file_placed = true;
      for (const std::string& path : written) {
        // Paths with "/.update.ini." are left out because the order under test is that of the
        // other files against the version file.
        if (path.find("/.update.ini.") == std::string::npos) {
          EXPECT_TRUE(flushed.count(path)) << path << " was not flushed before update.ini";
        }
      }
    }
  }
  EXPECT_TRUE(version_file_placed) << "update.ini was not replaced whole";
  // Without this, a trace in which no writes were recognised would pass, as the loop above would
  // have nothing to check.
  EXPECT_GE(written.size(), 2u);
}

// The game's disk fills up while the update is applied: the run fails with
// the cause, says nothing of success, update.ini stays old, and once space is
// freed a rerun completes the update.
TEST_F(ApplierFaultsTest, AFullDiskFailsWithTheCauseAndARerunCompletes) {
  const fs::path disk_dir = temp_.path() / "disk";
  ScopedTmpfs disk(disk_dir, "64m");
  if (!disk.mounted())
    GTEST_SKIP() << "no small file system to fill: mounting a tmpfs needs root";
  const fs::path game = disk_dir / "game";
  // The old game has to be copied before Fill, while there is still room for all of it.
  fs::copy(old_dir_, game, fs::copy_options::recursive);
  ASSERT_TRUE(disk.Fill(16 * 1024));

  ToolRun full = Apply(game);
  // This status differs from the kProcessWasKilled of the kill test: the applier has to notice the
  // error and exit with 1 by itself.
  EXPECT_EQ(full.status, platform::TerminationStatus::kAbnormalTermination);
  EXPECT_EQ(full.code, 1);
  EXPECT_NE(full.output.find("No space left on device"), std::string::npos) << full.output;
  EXPECT_EQ(full.output.find("更新完成"), std::string::npos) << full.output;
  EXPECT_NE(ReadTree(game)["update.ini"], new_tree_["update.ini"]);
  ExpectNeverNewVersionBesideOldFiles(game);

  disk.FreeSpace();
  // The rerun uses the same directory, so it starts from whatever the failed run left behind and
  // not from a fresh old copy.
  ToolRun rerun = Apply(game);
  EXPECT_EQ(rerun.code, 0) << rerun.output;
  EXPECT_NE(rerun.output.find("更新完成"), std::string::npos);
  EXPECT_TRUE(ReadTree(game) == new_tree_);
}

}  // namespace
}  // namespace qv_test
