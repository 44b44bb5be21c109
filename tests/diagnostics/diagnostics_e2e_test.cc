// Download diagnostics against a local endpoint that plays both the
// public-address service and the crash-report server: what the public
// address becomes for each kind of answer, the device information built on
// it, and the download logs as they reach the report server.
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "crash_binding/crash_reporter_binding.h"
#include "crash_reporter/my_crash_handler.h"
#include "gtest/gtest.h"
#include "install/install_state.h"
#include "system/misc_utils.h"
#include "tests/support/local_http_server.h"
#include "tests/support/report_sink.h"

namespace {

namespace fs = std::filesystem;
using qv_test::ReportSink;

constexpr base::TimeDelta kWait{30000};

// One endpoint for the whole test program, named in the deployment before
// anything reads it (the deployment is read once per process).
struct Endpoint {
  // Null until the environment's SetUp has run and again after its TearDown. The fixture therefore
  // tests the pointer before it calls Sink().
  std::unique_ptr<ReportSink> sink;
  // Stays empty until mkdtemp has succeeded, and TearDown takes an empty path to mean there is
  // nothing to delete.
  fs::path dir;
};
Endpoint g_endpoint;

class EndpointEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    g_endpoint.sink = std::make_unique<ReportSink>();
    if (!g_endpoint.sink->started())
      return;
    // A writable array, not a pointer to a literal: mkdtemp replaces the six X characters in
    // place, and the result is the directory's name.
    char pattern[] = "/tmp/qv_diagnostics_XXXXXX";
    if (!mkdtemp(pattern))
      return;
    g_endpoint.dir = pattern;
    fs::path file = g_endpoint.dir / "deployment.ini";
    // Both settings lead to the same sink, so a test that wants only one kind of request has to
    // tell them apart by path.
    qv_test::WriteTestFile(file, "[deployment]\npublic_ip_host = " + g_endpoint.sink->host() +
                                     "\ncrash_upload = " + g_endpoint.sink->Url("/crash/upload") +
                                     "\n");
    // The final 1 replaces a value already set outside, so the tests never run against the
    // caller's own deployment file.
    setenv("QV_DEPLOYMENT_FILE", file.c_str(), 1);
  }
  void TearDown() override {
    g_endpoint.sink.reset();
    if (!g_endpoint.dir.empty())
      fs::remove_all(g_endpoint.dir);
  }
};

// The call runs during static initialisation, so the environment is registered before the tests
// start. GoogleTest owns the object and deletes it; the variable exists only to make the call
// happen.
[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new EndpointEnvironment);

ReportSink& Sink() {
  return *g_endpoint.sink;
}

class DiagnosticsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_endpoint.sink && Sink().started()) << "the local endpoint did not start";
    // The adapters a test sets and the cached device information outlive a single call, so both
    // are reset before and after each test.
    ResetMiscUtilsForTesting();
  }
  void TearDown() override {
    // All tests share one sink. Without this, a hanging or failing reply would still be in force
    // when the next test starts.
    Sink().SetReply(200);
    ResetMiscUtilsForTesting();
  }
};

TEST_F(DiagnosticsTest, PublicAddressIsTakenOnlyFromADottedAnswer) {
  struct Case {
    int status;
    std::string body;
    std::u16string address;
  } cases[] = {
      {200, "203.0.113.7", u"203.0.113.7"},
      {200, "  203.0.113.7\r\n", u"203.0.113.7"},
      {200, "\t10.0.0.1\n", u"10.0.0.1"},
      // Only the first 63 bytes count; what follows them is never read.
      {200, "198.51.100.4" + std::string(51, ' ') + "trailing words", u"198.51.100.4"},
      {200, "1.2.3.4.5", u""},
      {200, "example.com", u""},
      {200, "", u""},
      {200, "   \r\n", u""},
      {200, "1.2.3.4 5", u""},
      {200, "255.255.255.2555", u""},  // 16 characters
      {200, "::1", u""},
      {200, std::string("1.2.3.4\0junk", 12), u"1.2.3.4"},
      {404, "203.0.113.7", u""},  // an error page is no answer
      {500, "203.0.113.7", u""},
  };
  for (const Case& c : cases) {
    Sink().SetReply(c.status, c.body);
    EXPECT_EQ(GetPublicIp(), c.address) << c.status << " \"" << c.body << "\"";
  }
  std::vector<ReportSink::Request> requests = Sink().Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().method, "GET");
  EXPECT_EQ(requests.back().path, "/");
  EXPECT_EQ(requests.back().headers["user-agent"], "QVGame/1.0");
}

TEST_F(DiagnosticsTest, AServiceThatNeverAnswersCostsAboutASecondAndAHalf) {
  Sink().SetReply(200, "", /*hang=*/true);
  auto started = std::chrono::steady_clock::now();
  // Giving up yields the same empty address as a refused answer. The bound below is far looser
  // than the expected second and a half, so a slow machine does not fail the test.
  EXPECT_EQ(GetPublicIp(), u"");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(DiagnosticsTest, DeviceInformationIsCachedUntilRefreshed) {
  platform::NetworkAdapter wired;
  wired.name = "eth0";
  wired.type = platform::NetworkAdapterType::kEthernet;
  wired.hardware_address = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  platform::NetworkAdapter wireless;
  wireless.name = "wlan0";
  wireless.type = platform::NetworkAdapterType::kWireless;
  wireless.hardware_address = {0xaa, 0xbb, 0xcc, 0x0d, 0x0e, 0x0f};
  wireless.ipv4_address = "192.168.1.20";
  // The wired adapter comes first but has no IPv4 address; the expected text carries the wireless
  // one's hardware address, in upper case with each byte padded to two digits (0x0d gives "0D").
  SetNetworkAdaptersForTesting(std::vector<platform::NetworkAdapter>{wired, wireless});

  Sink().SetReply(200, "198.51.100.4\n");
  EXPECT_EQ(GetDeviceInfo(), u"AA:BB:CC:0D:0E:0F/198.51.100.4/3");
  // Five parts are refused as an address. The old text must survive this reply until the refresh,
  // after which the middle field is empty.
  Sink().SetReply(200, "1.2.3.4.5");
  EXPECT_EQ(GetDeviceInfo(), u"AA:BB:CC:0D:0E:0F/198.51.100.4/3") << "not cached";
  RefreshDeviceInfo();
  EXPECT_EQ(GetDeviceInfo(), u"AA:BB:CC:0D:0E:0F//3");

  // No refresh is called here: replacing the adapters must by itself be enough to drop the cached
  // text.
  SetNetworkAdaptersForTesting(std::vector<platform::NetworkAdapter>{});
  EXPECT_EQ(GetDeviceInfo(), u"//3");
}

TEST_F(DiagnosticsTest, DownloadLogsReachTheReportServerAsOneReportThenTheMarker) {
  qv_test::ScopedTempDir temp;
  const fs::path launcher_dir = temp.path() / "launcher";
  const fs::path data_home = temp.path() / "data";
  qv_test::WriteTestFile(launcher_dir / "qv_ferrow.log", "worker log");
  qv_test::WriteTestFile(launcher_dir / "qv_download.log", "launcher log");
  qv_test::WriteTestFile(launcher_dir / "network_check.log", "network log");
  qv_test::WriteTestFile(data_home / "QVFerrow" / "Ferrow" / "Plexor_log" / "engine1.log", "e1");
  qv_test::WriteTestFile(data_home / "QVFerrow" / "Ferrow" / "Plexor_log" / "engine2.log", "e2");
  // Set before the reporter starts, because the engine logs and the crash queue checked below are
  // both expected under this directory.
  setenv("XDG_DATA_HOME", data_home.c_str(), 1);
  SetLauncherDirForTesting(launcher_dir);

  ASSERT_TRUE(StartCrashReporter(QV_LAUNCHER_DIR));
  ReportDownloadLogs();
  // Waiting here keeps the checks below from racing the uploads, above all the one that no report
  // is left in the queue.
  ASSERT_TRUE(GetCrashHandlerForTesting()->WaitForUploads(30000));
  ResetInstallStateForTesting();

  ASSERT_TRUE(Sink().WaitForRequests(2, kWait));
  std::vector<ReportSink::Request> reports;
  for (ReportSink::Request& request : Sink().Requests()) {
    if (request.path == "/crash/upload")
      reports.push_back(std::move(request));
  }
  ASSERT_EQ(reports.size(), 2u);
  std::vector<std::pair<std::string, std::string>> files;
  // A part without a filename is listed as "?", so it shows up in the comparison instead of being
  // dropped.
  for (const ReportSink::Part& part : reports[0].Attachments())
    files.emplace_back(part.filename.value_or("?"), part.content);
  // Comparing whole vectors fixes the order as well as names and contents: the launcher's three
  // logs first, then the engine logs.
  EXPECT_EQ(files,
            (std::vector<std::pair<std::string, std::string>>{{"qv_ferrow.log", "worker log"},
                                                              {"qv_download.log", "launcher log"},
                                                              {"network_check.log", "network log"},
                                                              {"engine1.log", "e1"},
                                                              {"engine2.log", "e2"}}));
  ASSERT_EQ(reports[1].Attachments().size(), 1u);
  EXPECT_EQ(reports[1].Attachments()[0].filename, "run_game.dat");
  EXPECT_EQ(reports[1].Attachments()[0].content, "omnivo  qv4Omnivo  qvgame-download");
  // The iterator throws if the queue directory does not exist, so the test also fails when the
  // reporter never created it.
  for (const auto& entry : fs::directory_iterator(data_home / "Ardune3" / "crash_queue"))
    EXPECT_NE(entry.path().extension(), ".report") << "still queued: " << entry.path();
}

}  // namespace
