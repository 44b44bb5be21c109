// Download diagnostics: the run counters, the log collection, the
// download-failed dialog, the help page and the headless message box.
#include "system/misc_utils.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "base/logging.h"
#include "gtest/gtest.h"
#include "install/install_state.h"
#include "platform/deployment.h"
#include "system/message_box.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;

size_t CountLines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The sink is a plain function that cannot carry state, so it finds the active capture through
// this pointer.
std::vector<std::string>* g_log_lines = nullptr;

void CaptureLine(const std::string& line) {
  if (g_log_lines)
    g_log_lines->push_back(line);
}

// Collects log lines while alive.
class ScopedLogCapture {
 public:
  // Captures must not be nested: an inner one would take over the pointer and clear both it and
  // the sink when it ends.
  ScopedLogCapture() {
    g_log_lines = &lines_;
    logging::SetLogSinkForTesting(CaptureLine);
  }
  ~ScopedLogCapture() {
    // The sink is removed before the pointer is cleared and `lines_` is destroyed, so no later
    // line reaches a dead vector.
    logging::SetLogSinkForTesting(nullptr);
    g_log_lines = nullptr;
  }
  // Counts matching lines, not occurrences: a line holding the text twice counts once.
  size_t Count(const std::string& text) const {
    return static_cast<size_t>(std::count_if(
        lines_.begin(), lines_.end(),
        [&](const std::string& line) { return line.find(text) != std::string::npos; }));
  }

 private:
  std::vector<std::string> lines_;
};

void WriteScript(const fs::path& path, const std::string& body) {
  qv_test::WriteTestFile(path, "#!/bin/sh\n" + body);
  // The file has to be executable, since it is started directly as a program.
  fs::permissions(path, fs::perms::owner_all);
}

// A launcher directory and a local application data folder of their own,
// with fresh counters, and no network (no adapters, no public address
// service on the default deployment's loopback port is assumed).
class MiscUtilsTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetMiscUtilsForTesting();
    // Has to follow the reset, which would put the system's adapter list back.
    SetNetworkAdaptersForTesting(std::vector<platform::NetworkAdapter>{});
    launcher_dir_ = temp_.path() / "launcher";
    app_data_ = temp_.path() / "data";
    fs::create_directories(launcher_dir_);
    fs::create_directories(app_data_);
    SetLauncherDirForTesting(launcher_dir_);
    // Points the local application data folder into the temporary directory, so
    // ReportDownloadLogs, which takes no path, finds the test's engine logs. Optional because the
    // value is only known here.
    data_home_.emplace("XDG_DATA_HOME", app_data_.string());
  }
  void TearDown() override {
    ResetMiscUtilsForTesting();
    // ResetMiscUtilsForTesting leaves the opener alone, so it is cleared separately.
    SetUrlOpenerForTesting({});
    ResetInstallStateForTesting();
  }

  // Repeats the path CollectDownloadLogFiles builds from its second argument; the two must change
  // together.
  fs::path EngineLogDir() const { return app_data_ / "QVFerrow" / "Ferrow" / "Plexor_log"; }

  qv_test::ScopedTempDir temp_;
  fs::path launcher_dir_;
  fs::path app_data_;
  std::optional<qv_test::ScopedEnv> data_home_;
};

// ---- Network tool ------------------------------------------------------------------------

TEST_F(MiscUtilsTest, NetworkToolRunsTenTimesPerProcessThenOnlyLogs) {
  const fs::path runs = temp_.path() / "runs.txt";
  // Each run appends its arguments as one line, so the file shows both how often the tool ran and
  // with what.
  WriteScript(launcher_dir_ / "qvnetworkcheck", "echo \"$@\" >> '" + runs.string() + "'\n");
  ScopedLogCapture log;
  for (int i = 0; i < 10; ++i)
    RunQvNetworkCheckSync();
  std::string expected;
  for (int i = 0; i < 10; ++i)
    expected += "--no-popup\n";
  EXPECT_EQ(qv_test::ReadTestFile(runs), expected);
  EXPECT_EQ(log.Count("max exec count"), 0u);

  RunQvNetworkCheckSync();
  EXPECT_EQ(CountLines(qv_test::ReadTestFile(runs)), 10u) << "the eleventh call ran the tool";
  EXPECT_EQ(log.Count("RunQvNetworkCheckSync has reached max exec count (10), skipping."), 1u);
}

TEST_F(MiscUtilsTest, AMissingNetworkToolStillCountsAsARun) {
  ScopedLogCapture log;
  for (int i = 0; i < 10; ++i)
    RunQvNetworkCheckSync();
  EXPECT_EQ(log.Count("qvnetworkcheck"), 0u) << "a missing tool is skipped quietly";
  // The tool appears only after ten calls without it. If those had not counted, the eleventh call
  // would run it and leave the file "ran".
  WriteScript(launcher_dir_ / "qvnetworkcheck",
              "touch '" + (temp_.path() / "ran").string() + "'\n");
  RunQvNetworkCheckSync();
  EXPECT_FALSE(fs::exists(temp_.path() / "ran"));
  EXPECT_EQ(log.Count("max exec count (10)"), 1u);
}

TEST_F(MiscUtilsTest, ANetworkToolThatHangsIsKilledAfterThreeSeconds) {
  const fs::path pid_file = temp_.path() / "tool.pid";
  // The shell writes its own process id and then `exec` turns it into sleep under the same id.
  // Without `exec`, killing the shell would leave sleep running as a separate process.
  WriteScript(launcher_dir_ / "qvnetworkcheck",
              "echo $$ > '" + pid_file.string() + "'\nexec sleep 30\n");
  ScopedLogCapture log;
  auto started = std::chrono::steady_clock::now();
  RunQvNetworkCheckSync();
  auto waited = std::chrono::steady_clock::now() - started;
  // The lower bound leaves 100 ms of slack under the 3 s wait. The upper one is generous for a
  // slow machine yet below the tool's 30 s, so meeting it means the tool was not simply waited
  // out.
  EXPECT_GE(waited, std::chrono::milliseconds(2900));
  EXPECT_LT(waited, std::chrono::seconds(20));
  EXPECT_EQ(log.Count("qvnetworkcheck.exe timed out (3s), force terminated."), 1u);
  std::string pid = qv_test::ReadTestFile(pid_file);
  ASSERT_FALSE(pid.empty());
  // A killed process keeps its /proc entry until its parent collects it, so this also checks that
  // the launcher waited for it.
  EXPECT_FALSE(fs::exists("/proc/" + pid.substr(0, pid.find('\n')))) << "the tool still runs";
}

// ---- Log collection ------------------------------------------------------------------------

TEST_F(MiscUtilsTest, LogCollectionTakesTheLauncherLogsAndAFreshEngineLogCopy) {
  // "qv_ferrow.log" is left out on purpose, to show that a missing file is skipped. "b.log" is
  // written before "a.log" so that the expected order comes from sorting.
  qv_test::WriteTestFile(launcher_dir_ / "network_check.log", "net");
  qv_test::WriteTestFile(launcher_dir_ / "qv_download.log", "dl");
  qv_test::WriteTestFile(launcher_dir_ / "Plexor_log" / "stale.log", "from an earlier run");
  qv_test::WriteTestFile(EngineLogDir() / "b.log", "engine b");
  qv_test::WriteTestFile(EngineLogDir() / "a.log", "engine a");
  qv_test::WriteTestFile(EngineLogDir() / "nested" / "deep.log", "not taken");
  qv_test::WriteTestFile(temp_.path() / "secret.txt", "outside");
  fs::create_symlink(temp_.path() / "secret.txt", EngineLogDir() / "link.log");
  // A pipe without a writer would block whoever opens it for reading, so collecting it by mistake
  // would hang the test instead of just failing it.
  ASSERT_EQ(mkfifo((EngineLogDir() / "pipe.log").c_str(), 0600), 0);

  std::vector<fs::path> files = CollectDownloadLogFiles(launcher_dir_, app_data_);

  const fs::path copy = launcher_dir_ / "Plexor_log";
  // Exact equality also proves that the nested file, the link, the pipe and the stale log stayed
  // out.
  EXPECT_EQ(files, (std::vector<fs::path>{launcher_dir_ / "qv_download.log",
                                          launcher_dir_ / "network_check.log", copy / "a.log",
                                          copy / "b.log"}));
  EXPECT_EQ(qv_test::ReadTestFile(copy / "a.log"), "engine a");
  EXPECT_FALSE(fs::exists(copy / "stale.log"));
}

TEST_F(MiscUtilsTest, WithoutTheEngineLogFolderAnEarlierCopyIsStillSent) {
  qv_test::WriteTestFile(launcher_dir_ / "qv_ferrow.log", "worker");
  qv_test::WriteTestFile(launcher_dir_ / "Plexor_log" / "earlier.log", "from an earlier run");
  const fs::path copy = launcher_dir_ / "Plexor_log";
  // Two ways to have no engine logs: first the data folder exists without the engine's folder in
  // it, then the data folder is unknown. Both must leave the earlier copy untouched.
  EXPECT_EQ(CollectDownloadLogFiles(launcher_dir_, app_data_),
            (std::vector<fs::path>{launcher_dir_ / "qv_ferrow.log", copy / "earlier.log"}));
  EXPECT_EQ(CollectDownloadLogFiles(launcher_dir_, ""),
            (std::vector<fs::path>{launcher_dir_ / "qv_ferrow.log", copy / "earlier.log"}));

  // With neither a source nor an earlier copy, the result is empty and collecting must not create
  // the folder.
  fs::remove_all(copy);
  fs::remove(launcher_dir_ / "qv_ferrow.log");
  EXPECT_TRUE(CollectDownloadLogFiles(launcher_dir_, app_data_).empty());
  EXPECT_FALSE(fs::exists(copy)) << "made a copy folder with nothing to copy";
}

TEST_F(MiscUtilsTest, LogReportsRunTenTimesPerProcessThenOnlyLog) {
  qv_test::WriteTestFile(EngineLogDir() / "engine.log", "engine");
  const fs::path copy = launcher_dir_ / "Plexor_log";
  ScopedLogCapture log;
  for (int i = 0; i < 10; ++i) {
    // Removing the copy before each call means that finding it afterwards proves this very call
    // collected the logs. After the tenth, its absence shows that the eleventh stopped early.
    fs::remove_all(copy);
    ReportDownloadLogs();
    EXPECT_TRUE(fs::exists(copy / "engine.log")) << "run " << i + 1;
  }
  EXPECT_EQ(log.Count("max exec count"), 0u);
  fs::remove_all(copy);
  ReportDownloadLogs();
  EXPECT_FALSE(fs::exists(copy)) << "the eleventh call collected logs";
  EXPECT_EQ(log.Count("ReportDownloadLogs has reached max exec count (10), skipping."), 1u);
}

// ---- Download-failed dialog and help page -------------------------------------------------

class ScriptedMessageBox {
 public:
  // The installed function holds `this`, so the object must stay where it is until its destructor
  // puts the previous implementation back. The request is recorded before `while_open` runs, so a
  // box shown from inside would be recorded after the outer one.
  explicit ScriptedMessageBox(MessageBoxResult answer, std::function<void()> while_open = {}) {
    previous_ = SetMessageBoxImplementation([this, answer, while_open](const MessageBoxRequest& r) {
      requests_.push_back(r);
      if (while_open)
        while_open();
      return answer;
    });
  }
  ~ScriptedMessageBox() { SetMessageBoxImplementation(std::move(previous_)); }
  const std::vector<MessageBoxRequest>& requests() const { return requests_; }

 private:
  MessageBoxImplementation previous_;
  std::vector<MessageBoxRequest> requests_;
};

TEST_F(MiscUtilsTest, DialogAnswersAndWhatEachDoes) {
  const fs::path opened = temp_.path() / "opened.txt";
  // Prints each argument followed by a bar, so "<address>|" proves the address arrived as one
  // single argument.
  WriteScript(temp_.path() / "opener", "printf '%s|' \"$@\" >> '" + opened.string() + "'\n");
  SetUrlOpenerForTesting(temp_.path() / "opener");

  struct Case {
    MessageBoxResult answer;
    int result;
    bool help_opened;
  } cases[] = {
      {MessageBoxResult::kYes, 1, false},
      {MessageBoxResult::kNo, 2, true},
      {MessageBoxResult::kCancel, 0, false},
      {MessageBoxResult::kClosed, 0, false},
  };
  // Each case also runs the diagnostics and flips the method. Four cases stay below the limit of
  // ten.
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // Removes what the previous case's opener wrote, so a file found later belongs to this case.
    fs::remove(opened);
    ScriptedMessageBox box(c.answer);
    EXPECT_EQ(ShowDownloadFailedDialog(nullptr, u""), c.result);
    if (c.help_opened) {
      // The opener runs detached: wait for its whole line, not just the file.
      for (int i = 0; i < 500 && qv_test::ReadTestFile(opened).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_EQ(qv_test::ReadTestFile(opened), platform::GetDeployment().help_page + "|");
    } else {
      // The opener is not waited for, so an unwanted start could show up late; the pause gives it
      // time to leave its file.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_FALSE(fs::exists(opened));
    }
  }
}

TEST_F(MiscUtilsTest, DialogTextCarriesTheMessageAndTheDeviceInformation) {
  ScriptedMessageBox box(MessageBoxResult::kClosed);
  // Any non-null address will do: it is only compared, never used as a window.
  void* owner = &box;
  ShowDownloadFailedDialog(owner, u"");
  ShowDownloadFailedDialog(nullptr, u"磁盘空间不足");
  ASSERT_EQ(box.requests().size(), 2u);
  // The device information is cached, so this call gives the same text the two dialogs showed.
  const std::u16string tail =
      u"\n\n设备信息：" + GetDeviceInfo() +
      u"\n\n点击\"是\"重试下载，点击\"否\"查看帮助，点击\"取消\"关闭此窗口。";
  const MessageBoxRequest& first = box.requests()[0];
  EXPECT_EQ(first.owner, owner);
  EXPECT_EQ(first.caption, u"下载失败");
  EXPECT_EQ(first.buttons, MessageBoxButtons::kYesNoCancel);
  EXPECT_EQ(first.icon, MessageBoxIcon::kWarning);
  EXPECT_EQ(first.text,
            u"下载遇到了问题，请尝试重试。若问题持续存在，可查看帮助页面获取解决方案。" + tail);
  EXPECT_EQ(box.requests()[1].text, u"磁盘空间不足" + tail);
  EXPECT_EQ(GetDeviceInfo(), u"//3") << "no adapters and no public-address service here";
}

TEST_F(MiscUtilsTest, ASecondDialogWhileOneIsOpenDoesNothing) {
  // Starts at a value the dialog never returns, so the 0 checked later shows that the nested call
  // really took place.
  int nested_result = -1;
  bool cdn_flag_while_open = false;
  ScriptedMessageBox box(MessageBoxResult::kCancel, [&] {
    cdn_flag_while_open = HasCdnFlag();
    nested_result = ShowDownloadFailedDialog(nullptr, u"again");
  });
  // The launcher directory is new for each test, so the flag starts absent: the first dialog sets
  // it, the refused nested call leaves it set, and the third clears it.
  ASSERT_FALSE(HasCdnFlag());
  EXPECT_EQ(ShowDownloadFailedDialog(nullptr, u"first"), 0);
  EXPECT_EQ(nested_result, 0);
  EXPECT_EQ(box.requests().size(), 1u);
  EXPECT_TRUE(cdn_flag_while_open) << "the method is switched before the box shows";
  EXPECT_TRUE(HasCdnFlag()) << "the nested call switched the method back";

  // Closed again, the dialog works as before and switches back.
  EXPECT_EQ(ShowDownloadFailedDialog(nullptr, u"third"), 0);
  EXPECT_EQ(box.requests().size(), 2u);  // the nested call inside it was refused again
  EXPECT_FALSE(HasCdnFlag());
}

TEST_F(MiscUtilsTest, FeedbackSwitchesTheDownloadMethodBothWays) {
  ASSERT_FALSE(HasCdnFlag());
  // One call for each direction; a function that only ever set the flag would pass the first check
  // and fail the second.
  SwitchDownloadMethodAndReport();
  EXPECT_TRUE(HasCdnFlag());
  SwitchDownloadMethodAndReport();
  EXPECT_FALSE(HasCdnFlag());
}

// ---- Message box ----------------------------------------------------------------------------

TEST(MessageBoxTest, HeadlessBoxLogsAndAnswersClosedUntilReplaced) {
  // Uses no fixture and installs nothing first, so it relies on earlier tests having put the
  // headless default back.
  ScopedLogCapture log;
  MessageBoxRequest request{nullptr, u"提示", u"进程已启动, 无需重复启动.", MessageBoxButtons::kOk,
                            MessageBoxIcon::kInformation};
  EXPECT_EQ(ShowMessageBox(request), MessageBoxResult::kClosed);
  EXPECT_EQ(log.Count("提示"), 1u);
  EXPECT_EQ(log.Count("进程已启动, 无需重复启动."), 1u);

  MessageBoxImplementation previous =
      SetMessageBoxImplementation([](const MessageBoxRequest&) { return MessageBoxResult::kOk; });
  EXPECT_EQ(ShowMessageBox(request), MessageBoxResult::kOk);
  // Still one: the replacement logs nothing, so a second match would mean the headless form ran as
  // well.
  EXPECT_EQ(log.Count("提示"), 1u);
  SetMessageBoxImplementation(std::move(previous));
  // Capturing starts only now, so just the last box is seen. With a single OK button the line
  // carries no "answered" suffix.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ShowMessageBox(request), MessageBoxResult::kClosed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "提示: 进程已启动, 无需重复启动.\n");
}

}  // namespace
