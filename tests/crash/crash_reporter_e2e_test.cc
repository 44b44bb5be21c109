// The crash reporter as the launcher uses it: reports made through the
// launcher's binding, uploaded by the library to a local HTTPS sink, queued
// on disk while the sink cannot take them, and a real crash whose report the
// next start uploads.
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/process.h"
#include "tests/support/content_server_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/report_sink.h"
#include "tests/support/test_util.h"

namespace {

namespace fs = std::filesystem;
using qv_test::ReportSink;

constexpr base::TimeDelta kWait{60000};
// Not the compiled-in key: the binding must take the deployment's.
constexpr char kTestAppKey[] = "0fabf4db4fc9e28984e52b5d08b5f9df";

// ---- A throw-away certificate authority ---------------------------------------

struct Certificates {
  fs::path dir;
  ReportSink::Tls trusted;    // signed by the CA, for 127.0.0.1
  ReportSink::Tls untrusted;  // self-signed, for 127.0.0.1
  // Set only when every openssl step succeeded; the fixture fails each test otherwise.
  bool ok = false;
};

Certificates g_certificates;

// Runs one openssl command in dir, so relative file names land there, and keeps its output in
// files. A failed launch, a timeout and a nonzero exit all give false.
bool RunOpenssl(std::vector<std::string> args, const fs::path& dir) {
  args.insert(args.begin(), QV_OPENSSL);
  platform::LaunchOptions options;
  options.current_directory = dir;
  options.stdout_file = dir / "openssl.out";
  options.stderr_file = dir / "openssl.err";
  platform::Process openssl = platform::LaunchProcess(args, options);
  int exit_code = -1;
  return openssl.IsValid() && openssl.WaitForExitWithTimeout(kWait, &exit_code) && exit_code == 0;
}

class CertificateEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/qv_crash_ca_XXXXXX";
    if (!mkdtemp(pattern))
      return;
    Certificates& c = g_certificates;
    c.dir = pattern;
    c.trusted = {c.dir / "server.pem", c.dir / "server.key"};
    c.untrusted = {c.dir / "untrusted.pem", c.dir / "untrusted.key"};
    const std::vector<std::string> key = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};
    // openssl expects its subcommand first, so the key options go in right after it: req -x509
    // becomes req -newkey ec, the other key options, then -x509. The option -nodes leaves the key
    // unencrypted, so no passphrase is asked for.
    auto with_key = [&](std::vector<std::string> args) {
      args.insert(args.begin() + 1, key.begin(), key.end());
      return args;
    };
    // The unnamed stream closes at the end of the statement, so the file is complete before
    // openssl reads it.
    std::ofstream(c.dir / "server.ext")
        << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    // The order matters: the authority's key and certificate come first, then the server's
    // request, then its signing with both. The last command makes a certificate signed by its own
    // key, which the authority does not vouch for. The first failure skips the rest and leaves ok
    // false.
    c.ok = RunOpenssl(with_key({"req", "-x509", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
                                "-subj", "/CN=QV Crash Test CA"}),
                      c.dir) &&
           RunOpenssl(with_key({"req", "-keyout", "server.key", "-out", "server.csr", "-subj",
                                "/CN=127.0.0.1"}),
                      c.dir) &&
           RunOpenssl(
               {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                "-CAcreateserial", "-days", "2", "-out", "server.pem", "-extfile", "server.ext"},
               c.dir) &&
           RunOpenssl(with_key({"req", "-x509", "-keyout", "untrusted.key", "-out", "untrusted.pem",
                                "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                                "subjectAltName=IP:127.0.0.1"}),
                      c.dir);
  }
  void TearDown() override {
    if (!g_certificates.dir.empty())
      fs::remove_all(g_certificates.dir);
  }
};

// Runs while globals are initialised, before the tests start. googletest takes ownership of the
// environment and deletes it.
[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new CertificateEnvironment);

// ---- The fixture ---------------------------------------------------------------

struct ProbeResult {
  platform::TerminationStatus status = platform::TerminationStatus::kLaunchFailed;
  int exit_code = -1;
  std::string out;
  std::string err;
  std::string log;  // the probe's qv_download.log
};

// Runs the probe in a temporary folder and hands it its settings through the environment.
// UseDataHome and PointAt must therefore come before the RunProbe they are meant for. Both
// variables stay set after a test: SetUp replaces the data home, and each test calls PointAt
// itself.
class CrashReporterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_certificates.ok) << "could not make test certificates";
    UseDataHome("data");
  }

  // Probes started from now on keep their queue under `name`.
  void UseDataHome(const std::string& name) {
    data_home_ = temp_.path() / name;
    fs::create_directories(data_home_);
    setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
  }

  fs::path QueueDir() const { return data_home_ / "Ardune3" / "crash_queue"; }

  // Names of the queued reports. A queue folder that does not exist sets error and gives an empty
  // list, the same as an empty queue. The order is that of the directory, so callers rely on it
  // only when a single report is expected.
  std::vector<std::string> Queue() const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(QueueDir(), error), end; !error && it != end;
         it.increment(error)) {
      if (it->path().extension() == ".report")
        names.push_back(it->path().filename().string());
    }
    return names;
  }

  // Probes started from now on upload to `url`.
  void PointAt(const std::string& url) {
    fs::path file = temp_.path() / "deployment.ini";
    // The stream closes here, before the probe can read the file; a later call overwrites it, so
    // the last URL counts. ca_file lets the probe accept the trusted sink's certificate.
    std::ofstream(file) << "[deployment]\ncrash_upload = " << url
                        << "\ncrash_appkey = " << kTestAppKey
                        << "\nca_file = " << (g_certificates.dir / "ca.pem").string() << "\n";
    setenv("QV_DEPLOYMENT_FILE", file.c_str(), 1);
  }

  // Runs the probe to its end and collects what it wrote. args begins with the command: "start"
  // alone becomes the probe's path, the launcher folder and start. A numbered pair of output files
  // per run keeps a second run in the same test apart from the first.
  ProbeResult RunProbe(std::vector<std::string> args) {
    ++probe_runs_;
    fs::path out = temp_.path() / ("probe" + std::to_string(probe_runs_) + ".out");
    fs::path err = temp_.path() / ("probe" + std::to_string(probe_runs_) + ".err");
    args.insert(args.begin(), {QV_CRASH_PROBE, QV_LAUNCHER_DIR});
    platform::LaunchOptions options;
    options.current_directory = temp_.path();
    options.stdout_file = out;
    options.stderr_file = err;
    platform::Process probe = platform::LaunchProcess(args, options);
    ProbeResult result;
    if (!probe.IsValid())
      return result;
    // A probe that hangs is killed and reported as kStillRunning, with its output left unread.
    if (!probe.WaitForExitWithTimeout(kWait, &result.exit_code)) {
      probe.Terminate(1, true);
      result.status = platform::TerminationStatus::kStillRunning;
      return result;
    }
    result.status = probe.GetTerminationStatus(&result.exit_code);
    result.out = qv_test::ReadTestFile(out);
    result.err = qv_test::ReadTestFile(err);
    // The probe deletes the old log when it starts, so this holds the lines of this run alone.
    result.log = qv_test::ReadTestFile(temp_.path() / "qv_download.log");
    return result;
  }

  qv_test::ScopedTempDir temp_;
  fs::path data_home_;
  int probe_runs_ = 0;
};

// The form fields every report carries, in order (report_id, client_time and
// process_id aside).
std::vector<std::pair<std::string, std::string>> ExpectedFields(const std::string& kind,
                                                                const std::string& category) {
  // Only kind and category differ between reports. The appkey entry also shows that the key from
  // the deployment file was used.
  return {{"report_kind", kind},
          {"category", category},
          {"os_type", "windesktop"},
          {"project", "qv2"},
          {"urs", "unknown"},
          {"server_name", "unknown"},
          {"uid", "unknown"},
          {"username", "unknown"},
          {"error_type", "WINDOWS_NATIVE_ERROR"},
          {"appkey", kTestAppKey},
          {"engine_version", "downloader_qv4_3"},
          {"custom.omnivo", "True"},
          {"custom.qv4Omnivo", "True"}};
}

// The parts before report_id, the first value that changes from report to report. Comparing them
// with ExpectedFields checks names, values and order, and that nothing extra comes in front.
// Without a report_id the list would run on through the attachments and fail the comparison.
std::vector<std::pair<std::string, std::string>> LeadingFields(const ReportSink::Request& request) {
  std::vector<std::pair<std::string, std::string>> fields;
  for (const ReportSink::Part& part : request.parts) {
    if (part.name == "report_id")
      break;
    fields.emplace_back(part.name, part.content);
  }
  return fields;
}

// The line expected on the probe's stdout after an upload attempt; code 0 means that the server
// took the report.
std::string Callback(const std::string& report_id, int code) {
  return "user postCallBack  code = " + std::to_string(code) + " filename = " + report_id + "\n";
}

TEST_F(CrashReporterTest, LogFilesGoOutAsOneMultipartReportInTheirOrder) {
  ReportSink sink(g_certificates.trusted);
  ASSERT_TRUE(sink.started());
  PointAt(sink.Url("/crash/upload"));
  const fs::path logs = temp_.path() / "logs";
  // Bytes that a careless multipart writer would spoil: a line that looks like a delimiter, a NUL
  // and invalid UTF-8. The explicit length is needed because a C string would end at the NUL,
  // after 24 bytes.
  const std::string binary("worker\r\n--not a boundary\0\xff\xfe end", 30);
  qv_test::WriteTestFile(logs / "qv_ferrow.log", binary);
  qv_test::WriteTestFile(logs / "qv_download.log", "launcher log\n");
  qv_test::WriteTestFile(logs / "network_check.log", "");

  // The missing file is refused by the library and left out.
  ProbeResult probe =
      RunProbe({"files", (logs / "qv_ferrow.log").string(), (logs / "missing.log").string(),
                (logs / "qv_download.log").string(), (logs / "network_check.log").string()});
  ASSERT_EQ(probe.status, platform::TerminationStatus::kNormalTermination) << probe.err;

  ASSERT_TRUE(sink.WaitForRequests(1, kWait));
  std::vector<ReportSink::Request> requests = sink.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const ReportSink::Request& report = requests[0];
  EXPECT_EQ(report.method, "POST");
  EXPECT_EQ(report.path, "/crash/upload");
  ASSERT_TRUE(report.multipart);
  EXPECT_TRUE(report.well_formed);
  EXPECT_EQ(LeadingFields(report), ExpectedFields("event", "OTHER"));

  std::vector<ReportSink::Part> attachments = report.Attachments();
  ASSERT_EQ(attachments.size(), 3u);
  EXPECT_EQ(attachments[0].filename, "qv_ferrow.log");
  EXPECT_EQ(attachments[0].content, binary);
  EXPECT_EQ(attachments[1].filename, "qv_download.log");
  EXPECT_EQ(attachments[1].content, "launcher log\n");
  EXPECT_EQ(attachments[2].filename, "network_check.log");
  EXPECT_EQ(attachments[2].content, "");

  EXPECT_NE(probe.out.find(Callback(report.Field("report_id"), 0)), std::string::npos) << probe.out;
  EXPECT_TRUE(Queue().empty());
  EXPECT_EQ(probe.err.find(kTestAppKey), std::string::npos) << "the application key was logged";
}

TEST_F(CrashReporterTest, TheMarkerEventCarriesItsTextInRunGameDat) {
  ReportSink sink(g_certificates.trusted);
  ASSERT_TRUE(sink.started());
  PointAt(sink.Url("/crash/upload"));
  ProbeResult probe = RunProbe({"event", "qvgame-download"});
  ASSERT_EQ(probe.status, platform::TerminationStatus::kNormalTermination) << probe.err;

  ASSERT_TRUE(sink.WaitForRequests(1, kWait));
  ReportSink::Request report = sink.Requests().at(0);
  EXPECT_TRUE(report.well_formed);
  EXPECT_EQ(LeadingFields(report), ExpectedFields("event", "OTHER"));
  std::vector<ReportSink::Part> attachments = report.Attachments();
  ASSERT_EQ(attachments.size(), 1u);
  EXPECT_EQ(attachments[0].filename, "run_game.dat");
  // The text from the command line comes last, after two fixed words, with two spaces between the
  // parts.
  EXPECT_EQ(attachments[0].content, "omnivo  qv4Omnivo  qvgame-download");
}

TEST_F(CrashReporterTest, ReportsTheServerCannotTakeWaitForTheNextStart) {
  // Each case sends one report to a server that fails in its own way and checks the queue; a
  // report that was kept must then go out at the next start. The untrusted sink would answer 200,
  // so a report still queued there shows that the certificate stopped it. A 503 keeps the report,
  // while a 400 drops it.
  struct Case {
    const char* name;
    bool tls_trusted;  // else untrusted (when a sink runs)
    int sink_status;   // 0: no server at all
    bool kept;
  } cases[] = {
      {"nothing listening", true, 0, true},
      {"server error", true, 503, true},
      {"certificate not trusted", false, 200, true},
      {"refused for good", true, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A queue of its own for each case, so the counts below are not changed by an earlier one.
    UseDataHome(c.name);
    qv_test::WriteTestFile(temp_.path() / "report.log", c.name);
    std::optional<ReportSink> first;
    if (c.sink_status == 0) {
      PointAt("https://127.0.0.1:" + std::to_string(qv_test::PickFreePort()) + "/crash/upload");
    } else {
      first.emplace(c.tls_trusted ? g_certificates.trusted : g_certificates.untrusted);
      ASSERT_TRUE(first->started());
      first->SetReply(c.sink_status);
      PointAt(first->Url("/crash/upload"));
    }
    ProbeResult probe = RunProbe({"files", (temp_.path() / "report.log").string()});
    // A failed upload does not fail the probe: its exit code tells how the report call and the
    // wait went, not what the server answered.
    ASSERT_EQ(probe.status, platform::TerminationStatus::kNormalTermination) << probe.err;
    EXPECT_NE(probe.out.find("user postCallBack  code = "), std::string::npos) << probe.out;
    if (c.sink_status == 400) {
      EXPECT_NE(probe.out.find("code = 400 "), std::string::npos) << probe.out;
    }
    // first is empty in the case without a server; that case has tls_trusted set, so it does not
    // get here.
    if (!c.tls_trusted) {
      EXPECT_TRUE(first->Requests().empty()) << "sent to an unverified server";
    }
    ASSERT_EQ(Queue().size(), c.kept ? 1u : 0u);
    if (!c.kept)
      continue;
    // The library's lines land in the host's log, not on its terminal.
    EXPECT_NE(probe.log.find("crash reporter: cannot upload report"), std::string::npos)
        << probe.log;
    EXPECT_EQ(probe.err.find("crash reporter"), std::string::npos) << probe.err;
    first.reset();

    // The next start, with the server back.
    ReportSink sink(g_certificates.trusted);
    ASSERT_TRUE(sink.started());
    PointAt(sink.Url("/crash/upload"));
    // The queue file's name, with its extension, is also the report_id.
    std::string queued = Queue().at(0);
    // start reports nothing new, so the single request can only be the queued report.
    probe = RunProbe({"start"});
    ASSERT_EQ(probe.status, platform::TerminationStatus::kNormalTermination) << probe.err;
    ASSERT_TRUE(sink.WaitForRequests(1, kWait));
    std::vector<ReportSink::Request> requests = sink.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Field("report_id"), queued);
    ASSERT_EQ(requests[0].Attachments().size(), 1u);
    EXPECT_EQ(requests[0].Attachments()[0].content, c.name);
    EXPECT_NE(probe.out.find(Callback(queued, 0)), std::string::npos) << probe.out;
    EXPECT_TRUE(Queue().empty());
  }
}

// The launcher may quit while the report server holds an upload: the
// process still ends at once and cleanly, and the report waits in the queue.
TEST_F(CrashReporterTest, QuittingDuringAnUploadKeepsTheReportForLater) {
  ReportSink sink(g_certificates.trusted);
  ASSERT_TRUE(sink.started());
  // The sink takes the request but holds back its answer, so the upload is still open when the
  // probe quits.
  sink.SetReply(200, "", /*hang=*/true);
  PointAt(sink.Url("/crash/upload"));
  qv_test::WriteTestFile(temp_.path() / "report.log", "held");
  auto started = std::chrono::steady_clock::now();
  ProbeResult probe = RunProbe({"quit", (temp_.path() / "report.log").string()});
  EXPECT_EQ(probe.status, platform::TerminationStatus::kNormalTermination) << probe.err;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  // Without a request at the sink, the queued report would say nothing about quitting in the
  // middle of an upload.
  EXPECT_EQ(sink.Requests().size(), 1u) << "the upload was not under way";
  EXPECT_EQ(Queue().size(), 1u);
}

TEST_F(CrashReporterTest, ACrashLeavesAReportThatTheNextStartUploads) {
  // With no server the report cannot go out during the crashing run and has to stay in the queue.
  PointAt("https://127.0.0.1:" + std::to_string(qv_test::PickFreePort()) + "/crash/upload");
  ProbeResult crash = RunProbe({"crash"});
  // Under a sanitizer its own handler runs after ours and exits with 1.
  EXPECT_TRUE(
      crash.status == platform::TerminationStatus::kProcessCrashed ||
      (crash.status == platform::TerminationStatus::kAbnormalTermination && crash.exit_code == 1))
      << static_cast<int>(crash.status) << " " << crash.exit_code;
  EXPECT_NE(crash.out.find("crashCallBack\n"), std::string::npos) << crash.out;
  std::vector<std::string> queued = Queue();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_NE(queued[0].find("-crash"), std::string::npos) << queued[0];

  ReportSink sink(g_certificates.trusted);
  ASSERT_TRUE(sink.started());
  PointAt(sink.Url("/crash/upload"));
  ProbeResult next = RunProbe({"start"});
  ASSERT_EQ(next.status, platform::TerminationStatus::kNormalTermination) << next.err;
  ASSERT_TRUE(sink.WaitForRequests(1, kWait));
  ReportSink::Request report = sink.Requests().at(0);
  EXPECT_TRUE(report.well_formed);
  EXPECT_EQ(LeadingFields(report), ExpectedFields("crash", "CRASH"));
  EXPECT_EQ(report.Field("report_id"), queued[0]);
  EXPECT_EQ(report.Field("signal"), "11");
  EXPECT_EQ(report.Field("signal_name"), "SIGSEGV");
  EXPECT_EQ(report.Field("fault_address").substr(0, 2), "0x");
  // The probe writes into a page it mapped without access, so the address is a real one and not
  // null.
  EXPECT_NE(report.Field("fault_address"), "0x0");
  std::vector<ReportSink::Part> attachments = report.Attachments();
  // The backtrace must name the probe's binary and the maps must list the library, so that
  // addresses can be matched to modules.
  ASSERT_EQ(attachments.size(), 2u);
  EXPECT_EQ(attachments[0].filename, "backtrace.txt");
  EXPECT_NE(attachments[0].content.find("crash_probe"), std::string::npos)
      << attachments[0].content;
  EXPECT_EQ(attachments[1].filename, "maps.txt");
  EXPECT_NE(attachments[1].content.find("libBrakwell_PC3.so"), std::string::npos);
  EXPECT_NE(next.out.find(Callback(queued[0], 0)), std::string::npos) << next.out;
  EXPECT_TRUE(Queue().empty());
}

}  // namespace
