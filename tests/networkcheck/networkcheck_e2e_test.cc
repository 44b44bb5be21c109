// The diagnostics tool against real local servers: the content server over
// both schemes (a trusted one, and one whose authority nobody trusts), a
// scripted HTTP endpoint for hostile answers, a DNS responder that answers
// differently from the system, and the report sink.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "networkcheck/enhanced_prober.h"
#include "networkcheck/hijack_detection.h"
#include "networkcheck/report_json.h"
#include "networkcheck/system_stack_prober.h"
#include "networkcheck/url_block_printer.h"
#include "platform/process.h"
#include "tests/support/content_server_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/report_sink.h"
#include "tests/support/test_util.h"

namespace networkcheck {
namespace {

namespace fs = std::filesystem;
using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Every server is asked for this same path, so the cases differ by the server and its answer and
// not by the URL's path.
constexpr char kListPath[] = "/pl/kaldorpatch_list9.txt";
// The probes' time-out: the tool's own second is for players' networks; here
// every probe ends with the local server's answer, and the bound is only a
// safety net for a loaded machine.
constexpr int kProbeSeconds = 60;
// Two lines of 43 bytes, 86 in all. With status 200 this text passes the content check; the 203
// case sends the same text, so only the status can be what gets it flagged there.
const std::string kGoodList =
    "1.0.1 patch1.0.1.tw2 1024 0123456789abcdef\n1.0.2 patch1.0.2.tw2 2048 fedcba9876543210\n";

// The .data file is 70000 bytes on purpose: that is 4464 more than 64 KiB (65536), so a prober
// that stops reading there and one that reads to the end report different sizes.
void WriteTree(const fs::path& root) {
  qv_test::WriteTestFile(root / "pl/kaldorpatch_list9.txt", kGoodList);
  qv_test::WriteTestFile(root / "whelk/kaldorpatch2.0.1442.tw2.data", std::string(70000, 'd'));
  qv_test::WriteTestFile(root / "kaldorpatch2.0.1442.tw2", std::string(4096, 'p'));
}

// Servers shared by every test of this file; started once, stopped at the end.
class NetworkCheckE2ETest : public ::testing::Test {
 protected:
  // The tree must exist before the content servers, which are given its path. When one of them
  // fails to start, the early return leaves env_ null, and SetUp() turns that into a failure of
  // each test. GoogleTest calls this once per test suite, so the derived NetworkCheckToolTest,
  // which inherits it, gets servers of its own.
  static void SetUpTestSuite() {
    tree_ = new qv_test::ScopedTempDir;
    WriteTree(tree_->path());
    trusted_ = new qv_test::ContentServer(tree_->path());
    untrusted_ = new qv_test::ContentServer(tree_->path());
    scripted_ = new qv_test::ReportSink;
    reports_ = new qv_test::ReportSink;
    if (!trusted_->Start() || !untrusted_->Start())
      return;
    // The probes in this process trust the first server's authority only.
    env_ = new qv_test::ScopedEnv("QV_DEPLOYMENT_FILE", trusted_->deployment_file().string());
  }
  // Reverse order of creation: the environment variable goes before the server whose deployment
  // file it names, and the tree goes last because the servers serve from it. Deleting a null env_
  // after an early return does nothing.
  static void TearDownTestSuite() {
    delete env_;
    delete reports_;
    delete scripted_;
    delete untrusted_;
    delete trusted_;
    delete tree_;
  }
  // A fatal failure here makes GoogleTest skip the test body, so the tests can use the shared
  // pointers without checking them.
  void SetUp() override {
    ASSERT_TRUE(env_) << "content servers did not start";
    ASSERT_TRUE(scripted_->started() && reports_->started());
  }

  static qv_test::ScopedTempDir* tree_;
  static qv_test::ContentServer* trusted_;
  static qv_test::ContentServer* untrusted_;
  static qv_test::ReportSink* scripted_;
  static qv_test::ReportSink* reports_;
  static qv_test::ScopedEnv* env_;
};

qv_test::ScopedTempDir* NetworkCheckE2ETest::tree_ = nullptr;
qv_test::ContentServer* NetworkCheckE2ETest::trusted_ = nullptr;
qv_test::ContentServer* NetworkCheckE2ETest::untrusted_ = nullptr;
qv_test::ReportSink* NetworkCheckE2ETest::scripted_ = nullptr;
qv_test::ReportSink* NetworkCheckE2ETest::reports_ = nullptr;
qv_test::ScopedEnv* NetworkCheckE2ETest::env_ = nullptr;

// Renders one result as the tool prints it. The second argument is false here; the resolver test
// below passes true and then looks for each address with its source.
std::string Text(const UrlCheckResult& result) {
  OutputBuffer out;
  AppendUrlBlocks({result}, false, &out);
  return out.text();
}

// The hijack object of the result's JSON report entry.
JsonPtr HijackJson(const UrlCheckResult& result) {
  // The one result is wrapped in a run of its own, so its entry is at index 0. The object is
  // detached from the tree before it is returned: root frees everything still attached to it at
  // the end of this function, and the caller's pointer would otherwise be freed twice.
  NetworkCheckResult run;
  run.url_results = {result};
  JsonPtr root(cJSON_Parse(BuildReportJson(run, {}, 0, false).c_str()), &cJSON_Delete);
  cJSON* url = cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "url_results"), 0);
  return JsonPtr(cJSON_DetachItemFromObject(url, "hijack_detection"), &cJSON_Delete);
}

// A missing key reads as false, just like a key whose value is false.
bool JsonBool(const JsonPtr& object, const char* key) {
  return cJSON_IsTrue(cJSON_GetObjectItem(object.get(), key));
}

// Each row sends one URL through both probers. The enhanced prober's result is checked three ways,
// as fields, as printed text and as the JSON report; the second prober's by its fields and
// IsSslHijack().
TEST_F(NetworkCheckE2ETest, ServerBehaviours) {
  const std::string good_https = trusted_->HttpsUrl(kListPath);
  struct Case {
    const char* name;
    std::string url;
    int reply_status;  // the scripted endpoint's answer, when it is asked
    std::string reply_body;
    std::string reply_location;
    // Enhanced prober.
    bool success;
    // Expected of both probers. It is 0 when no HTTP answer was received, as with the unknown CA
    // and the refused connection.
    int status;
    std::string error;
    bool transparent;
    std::string reason;
    // Compared with the JSON entry of the enhanced result and with IsSslHijack() of the second
    // one, so both probers must agree on it.
    bool ssl_hijack;
    // True in exactly the rows where transparent or ssl_hijack is true. A plain failure such as
    // the 404 or the refused connection is no risk.
    bool report_risk;
    std::vector<std::string> lines;  // in the printed block
    // Second prober.
    bool second_success;
    std::string second_error;
  } cases[] = {
      {"good list",
       good_https,
       0,
       "",
       "",
       true,
       200,
       "",
       false,
       "",
       false,
       false,
       {"    透明劫持检测: 正常", "    SSL/TLS劫持检测: 正常 (证书验证通过)",
        "    ✅ 综合风险评估: 连接安全正常"},
       true,
       ""},
      {"404",
       trusted_->HttpsUrl("/missing/kaldorpatch_list9.txt"),
       0,
       "",
       "",
       false,
       404,
       "[Enhanced Check] HTTP状态码异常: 404",
       false,
       "",
       false,
       false,
       {"    SSL/TLS劫持检测: 无法检测 (连接失败)",
        "    ❓ 综合风险评估: 连接失败，无法完成风险评估"},
       false,
       "HTTP状态码异常: 404"},
      {"40-byte list",
       scripted_->Url(kListPath),
       200,
       std::string(40, 'v'),
       "",
       true,
       200,
       "",
       true,
       "Content validation failed - unexpected keywords or size",
       false,
       true,
       {"    透明劫持检测: ⚠️ 疑似透明劫持",
        "    透明劫持原因: Content validation failed - unexpected keywords or size",
        "    🚨 综合风险评估: 检测到真实的网络劫持威胁"},
       true,
       ""},
      {"Access Denied",
       scripted_->Url(kListPath),
       200,
       "<html><body><h1>Access Denied</h1>by your network operator</body></html>",
       "",
       true,
       200,
       "",
       true,
       "Content validation failed - unexpected keywords or size",
       false,
       true,
       {"    透明劫持检测: ⚠️ 疑似透明劫持"},
       true,
       ""},
      {"203",
       scripted_->Url(kListPath),
       203,
       kGoodList,
       "",
       true,
       203,
       "",
       true,
       "Suspicious HTTP status code: 203",
       false,
       true,
       {"    HTTP劫持检测: ⚠️ 异常状态码: 203",
        "    透明劫持原因: Suspicious HTTP status code: 203"},
       true,
       ""},
      // A redirect is followed; the final answer is what is judged.
      {"redirect",
       scripted_->Url(kListPath),
       302,
       "",
       trusted_->HttpUrl(kListPath),
       true,
       200,
       "",
       false,
       "",
       false,
       false,
       {"    HTTP劫持检测: 正常"},
       true,
       ""},
      {"unknown CA",
       untrusted_->HttpsUrl(kListPath),
       0,
       "",
       "",
       false,
       0,
       "[Enhanced Check] SSL证书验证失败",
       false,
       "",
       true,
       true,
       {"    SSL/TLS劫持检测: ⚠️ 疑似SSL/TLS劫持 (证书验证失败)",
        "    🚨 综合风险评估: 检测到真实的网络劫持威胁"},
       false,
       "InternetOpenUrl 失败，错误码: 12045 (SSL证书颁发机构无效)"},
      {"refused",
       "http://127.0.0.1:" + std::to_string(qv_test::PickFreePort()) + kListPath,
       0,
       "",
       "",
       false,
       0,
       "[Enhanced Check] 无法连接到服务器",
       false,
       "",
       false,
       false,
       {"    SSL/TLS劫持检测: 跳过 (非HTTPS协议)", "    HTTP劫持检测: 无法检测 (连接失败)"},
       false,
       "InternetOpenUrl 失败，错误码: 12029 (无法连接到服务器)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A reply_status of 0 marks a row whose URL does not lead to the scripted endpoint. The reply
    // is set once per row and has to serve both probers.
    if (c.reply_status)
      scripted_->SetReply(c.reply_status, c.reply_body, false, c.reply_location);

    EnhancedProbeOptions options;
    options.timeout_seconds = kProbeSeconds;
    UrlCheckResult r = ProbeUrlEnhanced(c.url, options);
    EXPECT_EQ(r.url, c.url);
    // Holds for the failing rows as well: the address is reported even when the connection is
    // refused or the certificate is rejected.
    EXPECT_EQ(r.resolved_ip, "127.0.0.1");
    EXPECT_EQ(r.success, c.success);
    EXPECT_EQ(r.http_status, c.status);
    EXPECT_EQ(r.error_message, c.error);
    EXPECT_EQ(r.transparent_hijack, c.transparent);
    EXPECT_EQ(r.transparent_hijack_reason, c.reason);
    // No extra DNS servers are configured in this test, so the host's own address is the single
    // entry.
    EXPECT_EQ(r.alternate_dns_results, std::vector<std::string>{"127.0.0.1"});
    // An MD5 digest is 32 hex digits. It is there only on success, so the 404 row expects an empty
    // string although the server did answer.
    EXPECT_EQ(r.content_md5.size(), c.success ? 32u : 0u);

    const std::string text = Text(r);
    // The appended CR LF ties the match to the end of the printed line, so a line that goes on
    // after the expected text does not count.
    for (const std::string& line : c.lines)
      EXPECT_NE(text.find(line + "\r\n"), std::string::npos) << line << "\n" << text;
    if (!c.success) {
      EXPECT_NE(text.find("    错误信息: " + c.error + "\r\n"), std::string::npos);
    }

    JsonPtr hijack = HijackJson(r);
    EXPECT_EQ(JsonBool(hijack, "transparent_hijack_detected"), c.transparent);
    EXPECT_EQ(JsonBool(hijack, "ssl_hijack_detected"), c.ssl_hijack);
    // The same for all rows, the followed 302 included: a redirect alone must not be reported as a
    // hijack.
    EXPECT_FALSE(JsonBool(hijack, "http_redirect_hijack_detected"));
    EXPECT_EQ(JsonBool(hijack, "overall_hijack_risk"), c.report_risk);

    // Runs against the same URL and the same scripted reply as above. The messages differ, since
    // this prober has its own wording and error codes, but the status must be equal.
    UrlCheckResult second = ProbeUrlWinInet(c.url, kProbeSeconds);
    EXPECT_EQ(second.success, c.second_success);
    EXPECT_EQ(second.http_status, c.status);
    EXPECT_EQ(second.error_message, c.second_error);
    EXPECT_TRUE(second.alternate_dns_results.empty());
    EXPECT_EQ(IsSslHijack(second), c.ssl_hijack);
  }
}

TEST_F(NetworkCheckE2ETest, SecondProberStopsReadingAt64KiB) {
  UrlCheckResult r =
      ProbeUrlWinInet(trusted_->HttpUrl("/whelk/kaldorpatch2.0.1442.tw2.data"), kProbeSeconds);
  EXPECT_TRUE(r.success) << r.error_message;
  // 64 * 1024 of the 70000 bytes. Stopping early still counts as success.
  EXPECT_EQ(r.data_size, 65536);
  // The enhanced prober counts every byte.
  EnhancedProbeOptions options;
  options.timeout_seconds = kProbeSeconds;
  EXPECT_EQ(
      ProbeUrlEnhanced(trusted_->HttpUrl("/whelk/kaldorpatch2.0.1442.tw2.data"), options).data_size,
      70000);
}

// A resolver that answers `address` for every name, for as long as it lives.
class DnsResponder {
 public:
  // The script picks the port and writes it to port_file_, which is polled up to 200 times at 25
  // ms, about 5 seconds. atoi() gives 0 for text without a number, so the loop goes on until a
  // port has been written. If none ever is, port_ stays 0, and the user of this class must check
  // for that.
  explicit DnsResponder(const std::string& address) {
    port_file_ = dir_.path() / "port";
    process_ = platform::LaunchProcess(
        {"/usr/bin/python3", std::string(QV_SOURCE_DIR) + "/tools/servers/dns_responder.py",
         "--answer", address, "--port-file", port_file_.string(), "--owner-pid",
         std::to_string(::getpid())},
        {});
    for (int i = 0; i < 200 && port_ == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
      port_ = std::atoi(qv_test::ReadTestFile(port_file_).c_str());
    }
  }
  // The destructor body runs before the members are destroyed, so the script has ended by the time
  // its directory goes away.
  ~DnsResponder() {
    if (process_.IsValid())
      process_.Terminate(1, /*wait=*/true);
  }
  int port() const { return port_; }

 private:
  qv_test::ScopedTempDir dir_;
  fs::path port_file_;
  platform::Process process_;
  int port_ = 0;
};

TEST_F(NetworkCheckE2ETest, ResolverThatAnswersDifferentlyIsAnInconsistency) {
  struct Case {
    const char* answer;
    std::vector<std::string> addresses;
    bool inconsistent;
  } cases[] = {
      {"127.0.0.2", {"127.0.0.1", "127.0.0.2"}, true},
      {"127.0.0.1", {"127.0.0.1"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    DnsResponder resolver(c.answer);
    ASSERT_NE(resolver.port(), 0);
    const std::string label = "127.0.0.1:" + std::to_string(resolver.port());
    EnhancedProbeOptions options;
    options.timeout_seconds = kProbeSeconds;
    options.dns_servers = {{"127.0.0.1", resolver.port()}};
    const std::string url = "http://localhost:" + std::to_string(trusted_->http_port()) + kListPath;
    UrlCheckResult r = ProbeUrlEnhanced(url, options);
    EXPECT_TRUE(r.success);
    // The system's answer is the one reported here, whatever the other resolver says, which is why
    // the probe succeeds in both cases.
    EXPECT_EQ(r.resolved_ip, "127.0.0.1");
    EXPECT_EQ(r.alternate_dns_results, c.addresses);
    EXPECT_EQ(IsDnsInconsistent(r), c.inconsistent);
    // A DNS disagreement is enough to raise the overall risk, even though the fetch itself went
    // well.
    EXPECT_EQ(IsOverallRiskForReport(r), c.inconsistent);
    if (c.inconsistent) {
      EXPECT_EQ(r.alternate_dns_sources, (std::vector<std::string>{"System", label}));
      OutputBuffer out;
      AppendUrlBlocks({r}, true, &out);
      EXPECT_NE(out.text().find("      127.0.0.2 (" + label + ")\r\n"), std::string::npos);
    } else {
      EXPECT_EQ(r.alternate_dns_sources, std::vector<std::string>{"System, " + label});
    }
  }
}

// The real program, copied into a directory of its own so its log lands
// there, run with a deployment file.
struct ToolRun {
  // Starts at -1, so a tool that could not be launched is not mistaken for one that exited with 0.
  int exit_code = -1;
  std::string out;
  std::string err;
  // Empty when the tool left no log file, which differs from a log without content.
  std::optional<std::string> log;
};

// Output and log are read into strings before returning, because the directory holding them is
// local to this call.
ToolRun RunTool(const std::string& deployment_ini, const std::vector<std::string>& args) {
  qv_test::ScopedTempDir dir;
  fs::copy_file(fs::path(QV_LAUNCHER_DIR) / "qvnetworkcheck", dir.path() / "qvnetworkcheck");
  qv_test::WriteTestFile(dir.path() / "deployment.ini", deployment_ini);
  // Has to be set before the launch, since the tool finds its deployment file through this
  // variable.
  qv_test::ScopedEnv env("QV_DEPLOYMENT_FILE", (dir.path() / "deployment.ini").string());
  std::vector<std::string> argv = {(dir.path() / "qvnetworkcheck").string()};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::LaunchOptions options;
  options.stdout_file = dir.path() / "stdout";
  options.stderr_file = dir.path() / "stderr";
  platform::Process process = platform::LaunchProcess(argv, options);
  ToolRun run;
  // Here out, err and log stay empty, so callers look at exit_code before anything else.
  if (!process.IsValid() ||
      !process.WaitForExitWithTimeout(std::chrono::seconds(60), &run.exit_code))
    return run;
  run.out = qv_test::ReadTestFile(dir.path() / "stdout");
  run.err = qv_test::ReadTestFile(dir.path() / "stderr");
  if (fs::exists(dir.path() / "network_check.log"))
    run.log = qv_test::ReadTestFile(dir.path() / "network_check.log");
  return run;
}

class NetworkCheckToolTest : public NetworkCheckE2ETest {
 protected:
  // Every host at the trusted server unless given; the http rows on its
  // plain port.
  std::string Ini(const std::string& file_host,
                  std::optional<std::string> list_host = std::nullopt) {
    // The two parameters treat an empty string differently. An empty file_host means the trusted
    // server, while list_host falls back only when it is not given: Ini("", "") writes an empty
    // netcheck_list_host.
    const std::string https = "127.0.0.1:" + std::to_string(trusted_->https_port());
    return "[deployment]\n"
           "netcheck_list_host = " +
           list_host.value_or(https) + "\n" + "netcheck_cdn_host = " + https + "\n" +
           "netcheck_file_host = " + (file_host.empty() ? https : file_host) + "\n" +
           "netcheck_http_port = " + std::to_string(trusted_->http_port()) + "\n" +
           "netcheck_report_url = " + reports_->Url("/netcheck/report") + "\n" +
           "ca_file = " + trusted_->ca_file().string() + "\n";
  }
  void SetUp() override {
    NetworkCheckE2ETest::SetUp();
    // The sink is shared and keeps the requests of earlier tests. With 3 already recorded and 2
    // more made by this test, NewReports() returns just the last 2.
    baseline_ = reports_->Requests().size();
    // Undoes the 500 that the refused-report test leaves behind.
    reports_->SetReply(200);
  }
  std::vector<qv_test::ReportSink::Request> NewReports() {
    std::vector<qv_test::ReportSink::Request> all = reports_->Requests();
    return {all.begin() + static_cast<long>(baseline_), all.end()};
  }
  size_t baseline_ = 0;
};

TEST_F(NetworkCheckToolTest, AllGoodOneUploadAndTheLog) {
  ToolRun run = RunTool(Ini(""), {"--no-popup"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("  失败数: 0 / 6\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  上传状态: 成功\r\n"), std::string::npos);
  // The comparison section is printed when a URL has failed, so it must be absent here.
  EXPECT_EQ(run.out.find("WinINet 版本对比检测"), std::string::npos);
  EXPECT_EQ(run.err.find("网络检测上报成功"), std::string::npos);  // no box

  // The log: byte-order mark, then exactly what was printed, CR LF only.
  ASSERT_TRUE(run.log);
  // substr(3) below throws on a string shorter than 3 bytes.
  ASSERT_GE(run.log->size(), 3u);
  EXPECT_EQ(run.log->substr(0, 3), "\xEF\xBB\xBF");
  EXPECT_EQ(run.log->substr(3), run.out);
  for (size_t i = 0; i < run.log->size(); ++i) {
    if ((*run.log)[i] == '\n') {
      ASSERT_TRUE(i > 0 && (*run.log)[i - 1] == '\r') << "bare LF at " << i;
    }
  }

  ASSERT_TRUE(reports_->WaitForRequests(baseline_ + 1, std::chrono::seconds(5)));
  std::vector<qv_test::ReportSink::Request> reports = NewReports();
  // Exactly one: a second upload belongs to the comparison run.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].method, "POST");
  EXPECT_EQ(reports[0].path, "/netcheck/report");
  EXPECT_EQ(reports[0].headers["content-type"], "application/json");
  JsonPtr report(cJSON_Parse(reports[0].body.c_str()), &cJSON_Delete);
  ASSERT_TRUE(report);
  EXPECT_STREQ(cJSON_GetObjectItem(report.get(), "type")->valuestring, "NetworkCheck");
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(report.get(), "url_results")), 6);
}

TEST_F(NetworkCheckToolTest, AFailedUrlBringsTheComparisonRunAndASecondUpload) {
  // Nothing listens on this port. Only netcheck_file_host points to it, so 1 of the 6 URLs fails.
  const std::string refused = "127.0.0.1:" + std::to_string(qv_test::PickFreePort());
  ToolRun run = RunTool(Ini(refused), {"--no-popup"});
  // Failed URLs do not change the exit code; the tool did its job.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("  失败数: 1 / 6\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  是否需要修复网络问题: 是\r\n"), std::string::npos);
  EXPECT_NE(run.out.find("========== WinINet 版本对比检测 =========="), std::string::npos);
  EXPECT_NE(run.out.find("  [WinINet 结论] 失败数: 1 / 6\r\n"), std::string::npos);
  EXPECT_NE(run.out.find("  Upload Status: SUCCESS\r\n"), std::string::npos);
  EXPECT_EQ(NewReports().size(), 2u);
}

TEST_F(NetworkCheckToolTest, ARefusedReportIsAFailedUploadAndTheBoxSaysSo) {
  reports_->SetReply(500, "down");
  // Pop-up mode without a display: the box goes to standard error (on a
  // developer's desktop it would wait for a click).
  qv_test::ScopedEnv no_x11("DISPLAY", "");
  qv_test::ScopedEnv no_wayland("WAYLAND_DISPLAY", "");
  ToolRun run = RunTool(Ini(""), {});
  // A refused upload leaves the exit code at 0 too; only the output tells of it.
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("  上传状态: 失败\r\n"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("上报失败 - 请截图并提供日志"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("network_check.log"), std::string::npos);
  // The failed upload is not tried again.
  EXPECT_EQ(NewReports().size(), 1u);
}

// With an empty list host the tool gives up before it writes a log or uploads anything.
TEST_F(NetworkCheckToolTest, NoUrlListIsExitCodeOneWithoutLog) {
  ToolRun run = RunTool(Ini("", ""), {"--no-popup"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("错误: 网络检测失败"), std::string::npos) << run.err;
  EXPECT_FALSE(run.log);
  EXPECT_TRUE(NewReports().empty());
}

TEST_F(NetworkCheckToolTest, HelpAndVersion) {
  ToolRun help = RunTool(Ini(""), {"--help"});
  EXPECT_EQ(help.exit_code, 0);
  // rfind() with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(help.out.rfind("usage: qvnetworkcheck", 0), 0u) << help.out;
  ToolRun version = RunTool(Ini(""), {"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out.rfind("qvnetworkcheck ", 0), 0u);
  EXPECT_FALSE(help.log || version.log);
  EXPECT_TRUE(NewReports().empty());
}

}  // namespace
}  // namespace networkcheck
