// Telemetry events as they reach an endpoint: what the entry points send,
// how the process log is set up, and what a slow, dead or unverifiable
// endpoint does (and does not do) to the caller and to process exit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cjson/cJSON.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/logging.h"
#include "gtest/gtest.h"
#include "platform/process.h"
#include "qv_post_log/qv_post_log.h"
#include "qv_post_log/telemetry_sender.h"
#include "tests/support/report_sink.h"

namespace qv_post_log {
namespace {

namespace fs = std::filesystem;

// Upper bound for each wait, not a delay: a passing wait ends as soon as its condition holds, so
// only a failing test spends all of it.
constexpr base::TimeDelta kWait{30000};

// The order matters: the tests compare this list, appended to an event's own keys, with the keys
// in the order they came over the wire.
const std::vector<std::string> kSenderKeys = {"type",    "source",  "project",  "t_when",
                                              "mac",     "os_info", "cpu_info", "cpu_hz",
                                              "cpu_num", "ram",     "gpu_info"};

// A file that is missing or can't be opened reads as an empty string, so a later search for an
// expected log line fails instead of throwing.
std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path MakeTempDir(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
  // mkdtemp() writes the chosen name over the X's, which is why the pattern is a mutable string
  // and is itself the result. On failure the path is empty, and the callers test for that.
  if (!mkdtemp(pattern.data()))
    return {};
  return pattern;
}

// ---- A throw-away certificate authority for the HTTPS cases -----------------
//
// Made once per test process before any test runs, and named as the
// deployment's ca_file, because the transport rules read the deployment once.

struct Certificates {
  // The certificate and key paths below all lie in this directory, which is removed after the last
  // test.
  fs::path dir;
  qv_test::ReportSink::Tls trusted;     // signed by the CA, for 127.0.0.1
  qv_test::ReportSink::Tls wrong_host;  // signed by the CA, for another name
  qv_test::ReportSink::Tls untrusted;   // self-signed, for 127.0.0.1
  // True only when every openssl command succeeded. Tests that serve HTTPS assert it first, so a
  // broken setup shows as such and not as a failed transfer.
  bool ok = false;
};

Certificates g_certificates;

// Runs openssl with `dir` as its current directory, so the commands can name their files without a
// path. Failing to start, running past kWait and a non-zero exit all count as failure.
bool RunOpenssl(std::vector<std::string> args, const fs::path& dir) {
  args.insert(args.begin(), QV_OPENSSL);
  platform::LaunchOptions options;
  options.current_directory = dir;
  platform::Process openssl = platform::LaunchProcess(args, options);
  int exit_code = -1;
  return openssl.IsValid() && openssl.WaitForExitWithTimeout(kWait, &exit_code) && exit_code == 0;
}

// Makes a key and a signing request, then has the CA sign it, leaving name.key and name.pem in
// `dir`. ca.pem and ca.key must already be there. The && keeps the signing from running on a
// request that was not made.
bool MakeSignedCertificate(const fs::path& dir, const std::string& name, const std::string& san) {
  // The temporary stream is closed at the end of this statement, so the extension file is complete
  // before openssl reads it. `san` reaches the certificate through this file and not through the
  // request.
  std::ofstream(dir / (name + ".ext"))
      << "subjectAltName=" << san << "\nbasicConstraints=CA:FALSE\n";
  return RunOpenssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                     "-keyout", name + ".key", "-out", name + ".csr", "-subj", "/CN=" + name},
                    dir) &&
         RunOpenssl(
             {"x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
              "-CAcreateserial", "-days", "2", "-out", name + ".pem", "-extfile", name + ".ext"},
             dir);
}

class CertificateEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    Certificates& c = g_certificates;
    c.dir = MakeTempDir("qv_telemetry_ca");
    if (c.dir.empty())
      return;
    // These are only names at this point; the commands below create the files, and their file
    // names must match.
    c.trusted = {c.dir / "trusted.pem", c.dir / "trusted.key"};
    c.wrong_host = {c.dir / "elsewhere.pem", c.dir / "elsewhere.key"};
    c.untrusted = {c.dir / "untrusted.pem", c.dir / "untrusted.key"};
    // The CA comes first because the next two certificates are signed with its key. The last
    // command names no CA, so that certificate signs itself although its address is right. The
    // chain stops at the first failure and leaves ok false.
    c.ok = RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                       "/CN=QV Telemetry Test CA"},
                      c.dir) &&
           MakeSignedCertificate(c.dir, "trusted", "IP:127.0.0.1") &&
           MakeSignedCertificate(c.dir, "elsewhere", "DNS:elsewhere.example") &&
           RunOpenssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", "untrusted.key", "-out", "untrusted.pem", "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                      c.dir);
    // The compiled-in endpoint is never used here: every test names its own.
    std::ofstream(c.dir / "deployment.ini")
        << "[deployment]\nca_file = " << (c.dir / "ca.pem").string() << "\n";
    // The variable is set for the whole process before the first test, replacing any value
    // inherited from the shell, so the tests don't depend on the machine's own deployment.
    setenv("QV_DEPLOYMENT_FILE", (c.dir / "deployment.ini").c_str(), 1);
  }
  void TearDown() override {
    // The directory name is empty when SetUp() could not create one; there is nothing to remove
    // then.
    if (!g_certificates.dir.empty())
      fs::remove_all(g_certificates.dir);
  }
};

// The variable exists only for its initialiser, which registers the environment during static
// initialisation and so before the tests are run. GoogleTest takes ownership of the object and
// deletes it.
[[maybe_unused]] testing::Environment* const g_environment =
    testing::AddGlobalTestEnvironment(new CertificateEnvironment);

// ---- Reading what arrived ---------------------------------------------------

struct ReceivedEvent {
  std::vector<std::string> keys;  // in wire order
  cJSON* json = nullptr;          // owned

  ReceivedEvent() = default;
  // Text that is not JSON leaves json null. The loop then runs zero times and keys stays empty, so
  // tests that need a parsed body check json first. cJSON keeps members in the order it parsed
  // them, which makes keys the wire order.
  explicit ReceivedEvent(const std::string& body) : json(cJSON_Parse(body.c_str())) {
    const cJSON* member = nullptr;
    cJSON_ArrayForEach(member, json) {
      keys.push_back(member->string);
    }
  }
  // The destructor frees json, so a copy would free the same tree twice.
  ReceivedEvent(const ReceivedEvent&) = delete;
  ReceivedEvent& operator=(const ReceivedEvent&) = delete;
  ~ReceivedEvent() { cJSON_Delete(json); }

  // Null when the key is absent or nothing was parsed. Case counts in the name.
  const cJSON* operator[](const char* key) const {
    return cJSON_GetObjectItemCaseSensitive(json, key);
  }
  // A missing key and a value of another type both give the marker text, so an expected "" proves
  // that the key is there with an empty string.
  std::string Text(const char* key) const {
    const cJSON* item = (*this)[key];
    return cJSON_IsString(item) ? item->valuestring : "<not a string>";
  }
  // The fallback also fails the divisibility checks made on it: -12345 % 100 is -45 and -12345 %
  // 512 is -57, so an absent number can't pass as a multiple.
  double Number(const char* key) const {
    const cJSON* item = (*this)[key];
    return cJSON_IsNumber(item) ? item->valuedouble : -12345;
  }
};

// The event's own keys come first and the sender's follow, the order in which the body carries
// them.
std::vector<std::string> WithSenderKeys(std::vector<std::string> event_keys) {
  event_keys.insert(event_keys.end(), kSenderKeys.begin(), kSenderKeys.end());
  return event_keys;
}

// Each test sends through its own sender (so the log file is its own and the
// first-event rule starts afresh) and makes it the one the entry points use.
class TelemetryTest : public testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so no test works with an empty
  // directory.
  void SetUp() override {
    dir_ = MakeTempDir("qv_telemetry_test");
    ASSERT_FALSE(dir_.empty());
    log_file_ = dir_ / "qv_download.log";
  }

  void TearDown() override {
    // No sending thread may outlive the test that started it.
    EXPECT_TRUE(WaitForPendingTelemetry(kWait));
    // The entry points must stop using the sender before it is destroyed on the next line.
    TelemetrySender::SetDefaultForTesting(nullptr);
    sender_.reset();
    // The process log is set up anew before the directory holding its file is deleted.
    logging::InitLogging(logging::LoggingSettings());
    fs::remove_all(dir_);
  }

  // Builds a sender that logs to this test's file and installs it as the default. A second call in
  // one test destroys the previous sender, so that one's events should be finished by then.
  // Without collect_facts the sender reads the real machine's facts.
  TelemetrySender& UseSender(const std::string& endpoint,
                             std::function<DeviceFacts()> collect_facts = nullptr) {
    TelemetrySender::Options options;
    options.endpoint = endpoint;
    options.log_file = log_file_.string();
    options.collect_facts = std::move(collect_facts);
    sender_ = std::make_unique<TelemetrySender>(std::move(options));
    TelemetrySender::SetDefaultForTesting(sender_.get());
    return *sender_;
  }

  // cJSON copies both texts, so callers may pass the c_str() of a temporary string.
  static JsonObject Event(const char* op_code, const char* msg) {
    JsonObject event(cJSON_CreateObject());
    cJSON_AddStringToObject(event.get(), "op_code", op_code);
    cJSON_AddStringToObject(event.get(), "msg", msg);
    return event;
  }

  fs::path dir_;
  fs::path log_file_;
  std::unique_ptr<TelemetrySender> sender_;
};

// ---- What the entry points send ---------------------------------------------

TEST_F(TelemetryTest, EntryPointsSendTheirKeysThenTheSendersKeys) {
  qv_test::ReportSink sink;
  ASSERT_TRUE(sink.started());
  UseSender(sink.Url("/telemetry"));

  struct Case {
    const char* what;
    std::function<int()> post;
    std::vector<std::string> event_keys;
    std::function<void(const ReceivedEvent&)> check;
  };
  // A number that is not given is left out of the body altogether, not sent as 0 or -1. For
  // example (0, 0, -1, -1) leaves op_code alone, while (1, 0.25, 0.001, 1) keeps all four numbers,
  // however small.
  const Case cases[] = {
      {"launcher start",
       [] { return PostLauncherEvent("new_launcher", "start", ""); },
       {"op_code", "msg", "detail"},
       [](const ReceivedEvent& e) {
         EXPECT_EQ(e.Text("op_code"), "new_launcher");
         EXPECT_EQ(e.Text("msg"), "start");
         EXPECT_EQ(e.Text("detail"), "");
       }},
      {"texts that need escaping",
       [] { return PostLauncherEvent("finish_failed", "下载失败 \"x\"\\\n\t", "-3"); },
       {"op_code", "msg", "detail"},
       [](const ReceivedEvent& e) {
         EXPECT_EQ(e.Text("msg"), "下载失败 \"x\"\\\n\t");
         EXPECT_EQ(e.Text("detail"), "-3");
       }},
      {"progress with every number",
       [] { return PostDownloadMetrics("fullbag_download_progress", 12, 37.5f, 2048.5, 3600); },
       {"op_code", "use_time", "progress", "cur_speed_kb", "total_time"},
       [](const ReceivedEvent& e) {
         EXPECT_EQ(e.Number("use_time"), 12);
         // 37.5 has an exact binary form, so going from float to double and through the JSON text
         // changes nothing and plain equality works. The same holds for 0.25 below.
         EXPECT_EQ(e.Number("progress"), 37.5);
         EXPECT_EQ(e.Number("cur_speed_kb"), 2048.5);
         EXPECT_EQ(e.Number("total_time"), 3600);
       }},
      {"start with nothing given",
       [] { return PostDownloadMetrics("fullbag_download_start", 0, 0, -1, -1); },
       {"op_code"},
       [](const ReceivedEvent& e) { EXPECT_EQ(e.Text("op_code"), "fullbag_download_start"); }},
      {"smallest values that count",
       [] { return PostDownloadMetrics("fullbag_download_complete", 1, 0.25f, 0.001, 1); },
       {"op_code", "use_time", "progress", "cur_speed_kb", "total_time"},
       [](const ReceivedEvent& e) {
         EXPECT_EQ(e.Number("progress"), 0.25);
         EXPECT_EQ(e.Number("cur_speed_kb"), 0.001);
       }},
      {"negative values are absent",
       [] { return PostDownloadMetrics("fullbag_download_quit", -7, -0.5f, -1, -9); },
       {"op_code"},
       [](const ReceivedEvent&) {}},
  };

  // All cases share one sink, whose list of requests keeps growing, so the n-th case finds its own
  // request at index n - 1.
  size_t sent = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.post(), 0);
    ++sent;
    ASSERT_TRUE(sink.WaitForRequests(sent, kWait));
    // Lets the sender finish with this event before the next case posts, so each request is
    // matched with the case that caused it.
    ASSERT_TRUE(WaitForPendingTelemetry(kWait));
    qv_test::ReportSink::Request request = sink.Requests()[sent - 1];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/telemetry");
    // The length is in bytes: the Chinese text in one case takes three bytes a character in UTF-8,
    // so a length counted in characters would fail here.
    EXPECT_EQ(request.headers["content-length"], std::to_string(request.body.size()));
    ReceivedEvent event(request.body);
    ASSERT_NE(event.json, nullptr) << request.body;
    // Comparing whole lists checks three things at once: no key is missing, none is extra, and the
    // order is right.
    EXPECT_EQ(event.keys, WithSenderKeys(c.event_keys));
    c.check(event);

    // The sender's keys carry this machine's facts in their forms.
    EXPECT_EQ(event.Text("type"), "qv4Omnivo");
    EXPECT_EQ(event.Text("source"), "corvata_p1");
    EXPECT_EQ(event.Text("project"), "qv2");
    std::string when = event.Text("t_when");
    // The time has the form ctime() gives: 24 characters such as "Wed Jun 30 21:49:08 1993" and a
    // newline, 25 in all.
    EXPECT_EQ(when.size(), 25u) << when;
    EXPECT_TRUE(when.ends_with("\n")) << when;
    EXPECT_TRUE(event.Text("os_info").ends_with("-Bit ")) << event.Text("os_info");
    EXPECT_EQ(static_cast<long>(event.Number("cpu_num")), sysconf(_SC_NPROCESSORS_ONLN));
    // The clock figure is expected in steps of 100 and the memory figure below in steps of 512,
    // whatever machine runs the test.
    EXPECT_EQ(static_cast<long>(event.Number("cpu_hz")) % 100, 0);
    EXPECT_EQ(static_cast<long>(event.Number("ram")) % 512, 0);
    for (const char* text_key : {"mac", "cpu_info", "gpu_info"})
      EXPECT_TRUE(cJSON_IsString(event[text_key])) << text_key;
  }
}

// Stands in for the machine's facts, so that a body can be compared byte for byte and no hardware
// is queried.
DeviceFacts FixedFacts() {
  DeviceFacts facts;
  facts.t_when = "Wed Jun 30 21:49:08 1993\n";
  facts.mac = "00-1a-2b-3c-4d-5e";
  facts.os_info = "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 64-Bit ";
  facts.cpu_info = "       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
  facts.cpu_hz = 3200;
  facts.cpu_num = 12;
  facts.ram = 16384;
  facts.gpu_info = "NVIDIACorporationGeForceGTX1050Ti+535.104.05";
  return facts;
}

// The body is cJSON's formatted print, and the same text goes to the log at
// warning severity.
TEST_F(TelemetryTest, WireFormAndLogLine) {
  qv_test::ReportSink sink;
  ASSERT_TRUE(sink.started());
  UseSender(sink.Url("/telemetry"), FixedFacts);
  // The reply text is distinctive because the test later looks for it in the log's "answer:" line.
  sink.SetReply(200, "event taken");

  // Capturing starts before the post and ends after the wait, so output from the sending thread is
  // caught as well as the caller's.
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  PostDownloadMetrics("fullbag_download_progress", 12, 37.5f, 2048, -1);
  ASSERT_TRUE(sink.WaitForRequests(1, kWait));
  ASSERT_TRUE(WaitForPendingTelemetry(kWait));
  // The transfer's verbose trace and the endpoint's answer are the log's,
  // never the player's terminal's.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The -1 passed as total_time leaves no line here. The newline that ends t_when appears as the
  // two characters \n, since JSON escapes it, and whole numbers are printed without a decimal
  // point.
  const std::string expected =
      "{\n"
      "\t\"op_code\":\t\"fullbag_download_progress\",\n"
      "\t\"use_time\":\t12,\n"
      "\t\"progress\":\t37.5,\n"
      "\t\"cur_speed_kb\":\t2048,\n"
      "\t\"type\":\t\"qv4Omnivo\",\n"
      "\t\"source\":\t\"corvata_p1\",\n"
      "\t\"project\":\t\"qv2\",\n"
      "\t\"t_when\":\t\"Wed Jun 30 21:49:08 1993\\n\",\n"
      "\t\"mac\":\t\"00-1a-2b-3c-4d-5e\",\n"
      "\t\"os_info\":\t\"Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 64-Bit \",\n"
      "\t\"cpu_info\":\t\"       Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\",\n"
      "\t\"cpu_hz\":\t3200,\n"
      "\t\"cpu_num\":\t12,\n"
      "\t\"ram\":\t16384,\n"
      "\t\"gpu_info\":\t\"NVIDIACorporationGeForceGTX1050Ti+535.104.05\"\n"
      "}";
  EXPECT_EQ(sink.Requests().at(0).body, expected);

  std::string log = ReadWhole(log_file_);
  size_t at = log.find(expected);
  ASSERT_NE(at, std::string::npos) << log;
  // The body spans many lines and only its first has the log prefix. The prefix is the text
  // between the newline before the body and the body itself; with no such newline it starts at
  // offset 0.
  size_t line_start = log.rfind('\n', at);
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  EXPECT_NE(log.substr(line_start, at - line_start).find(":WARNING:telemetry_sender.cc("),
            std::string::npos)
      << log;
  // The marks are those of libcurl's verbose trace: > for what was sent, < for what was received,
  // * for its own remarks. The leading "]" ends the log prefix, so each trace line must be a log
  // line of its own.
  for (const char* trace :
       {"] > POST /telemetry HTTP/1.1\n", "] < HTTP/1.", "] * ", "] answer: event taken\n"})
    EXPECT_NE(log.find(trace), std::string::npos) << trace << "\n" << log;
}

// ---- The log file -----------------------------------------------------------

TEST_F(TelemetryTest, LogFileIsEmptiedOncePerRun) {
  qv_test::ReportSink sink;
  ASSERT_TRUE(sink.started());
  // Old content has to exist before the first event, or the test could not tell emptying the file
  // from creating it.
  std::ofstream(log_file_) << "line of the previous run\n";
  TelemetrySender& sender = UseSender(sink.Url("/telemetry"));

  sender.Post(kLauncherTelemetryType, Event("first", "one"), 0);
  ASSERT_TRUE(WaitForPendingTelemetry(kWait));
  // The second post must append: if each event emptied the file, "first" would be gone when the
  // log is read below.
  sender.Post(kLauncherTelemetryType, Event("second", "two"), 0);
  ASSERT_TRUE(WaitForPendingTelemetry(kWait));

  std::string log = ReadWhole(log_file_);
  EXPECT_EQ(log.find("previous run"), std::string::npos) << log;
  EXPECT_NE(log.find("\"first\""), std::string::npos) << log;
  EXPECT_NE(log.find("\"second\""), std::string::npos) << log;
  EXPECT_EQ(sink.Requests().size(), 2u);
}

// One sender thread sends the events in the order they were posted, over
// one kept (TLS) connection, and Stop() lets what is queued go out first.
TEST_F(TelemetryTest, EventsGoOutInOrderOverOneKeptConnection) {
  // The sink below serves the certificate made in the environment's setup, and there is none to
  // serve if that failed.
  ASSERT_TRUE(g_certificates.ok);
  qv_test::ReportSink sink(g_certificates.trusted);
  ASSERT_TRUE(sink.started());
  std::ofstream(log_file_) << "line of the previous run\n";
  TelemetrySender& sender = UseSender(sink.Url("/telemetry"), FixedFacts);

  constexpr int kEvents = 6;
  for (int i = 0; i < kEvents; ++i)
    sender.Post(kLauncherTelemetryType, Event("burst", ("event-" + std::to_string(i)).c_str()), 0);
  // True means that everything queued went out within the time given. The thread is done as well,
  // so the sink can be read with no further wait.
  EXPECT_TRUE(sender.Stop(kWait));
  EXPECT_EQ(PendingTelemetryCount(), 0);

  std::vector<qv_test::ReportSink::Request> requests = sink.Requests();
  ASSERT_EQ(requests.size(), static_cast<size_t>(kEvents));
  for (int i = 0; i < kEvents; ++i) {
    EXPECT_EQ(ReceivedEvent(requests[i].body).Text("msg"), "event-" + std::to_string(i));
    // The client's port identifies its connection. A reconnect would normally use another local
    // port, so equal ports for all six events show that one connection carried them.
    EXPECT_EQ(requests[i].client_port, requests[0].client_port) << "a new connection for " << i;
  }
  // The log was emptied once, by the first event, and keeps every event.
  std::string log = ReadWhole(log_file_);
  EXPECT_EQ(log.find("previous run"), std::string::npos);
  for (int i = 0; i < kEvents; ++i)
    EXPECT_NE(log.find("\"event-" + std::to_string(i) + "\""), std::string::npos) << i;

  // A stopped sender takes nothing more.
  sender.Post(kLauncherTelemetryType, Event("late", "after stop"), 0);
  // The count is read straight after the post: an event taken into the queue would show as 1.
  EXPECT_EQ(PendingTelemetryCount(), 0);
}

// Holds the sender thread in the facts reader of its first event until the
// test lets it go.
struct FactsGate {
  // Guards arrived and open, which the sender thread and the test thread both use.
  std::mutex lock;
  std::condition_variable changed;
  int arrived = 0;
  // Never set back to false, so once the gate is open a later Pass() returns without waiting.
  bool open = false;

  // Runs on the sender thread. The arrival is announced before the wait, and the wait gives up the
  // lock, so WaitForFirst() and Open() can take it meanwhile. The predicate covers an Open() that
  // comes early, and the 30 seconds keep a failed test from blocking the thread for good.
  DeviceFacts Pass() {
    std::unique_lock<std::mutex> hold(lock);
    ++arrived;
    changed.notify_all();
    changed.wait_for(hold, std::chrono::seconds(30), [this] { return open; });
    return FixedFacts();
  }
  // The predicate is tested before sleeping, so an arrival that came before this call is not
  // missed.
  void WaitForFirst() {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait_for(hold, std::chrono::seconds(30), [this] { return arrived >= 1; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock);
    open = true;
    changed.notify_all();
  }
};

TEST_F(TelemetryTest, AFullQueueDropsTheOldestWaitingEvent) {
  qv_test::ReportSink sink;
  ASSERT_TRUE(sink.started());
  // Shared with the sender's callback, because the sender lives until TearDown(), after the locals
  // of the test body are gone.
  auto gate = std::make_shared<FactsGate>();
  // The log is the program's before the first event, as in the launcher.
  logging::InitLogging({logging::LOG_TO_FILE, log_file_.string(), logging::DELETE_OLD_LOG_FILE});
  TelemetrySender::Options options;
  options.endpoint = sink.Url("/telemetry");
  options.log_file = "";
  options.collect_facts = [gate] { return gate->Pass(); };
  // The limit covers waiting events only; the one being built has already left the queue.
  options.max_queued = 2;
  // This sender is not made the default, since the test posts to it directly. The pending count
  // and the wait below still include its events.
  sender_ = std::make_unique<TelemetrySender>(std::move(options));

  sender_->Post(kLauncherTelemetryType, Event("held", "event-0"), 0);
  // Needed before the other posts: until the thread has taken event-0, that event is itself
  // waiting and could be the one pushed out.
  gate->WaitForFirst();
  // event-0 is being built; event-1 and event-2 wait; event-3 pushes out
  // event-1, the oldest waiting.
  for (int i = 1; i <= 3; ++i)
    sender_->Post(kLauncherTelemetryType, Event("held", ("event-" + std::to_string(i)).c_str()), 0);
  // One event in the gate and two waiting make three. The queue went from {1} to {1, 2}, and
  // event-3 turned it into {2, 3}.
  EXPECT_EQ(PendingTelemetryCount(), 3);
  gate->Open();
  ASSERT_TRUE(WaitForPendingTelemetry(kWait));

  std::vector<std::string> sent;
  for (const qv_test::ReportSink::Request& request : sink.Requests())
    sent.push_back(ReceivedEvent(request.body).Text("msg"));
  // The survivors keep the order in which they were posted; only event-1 is missing.
  EXPECT_EQ(sent, (std::vector<std::string>{"event-0", "event-2", "event-3"}));
  const std::string log = ReadWhole(log_file_);
  const size_t first = log.find("queue full");
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("queue full", first + 1), std::string::npos) << "one line per drop";
}

// Stopping while the endpoint holds the transfer: the transfer is aborted,
// what waits is dropped, and the thread is gone when Stop() returns.
TEST_F(TelemetryTest, StopAbortsATransferTheEndpointHolds) {
  ASSERT_TRUE(g_certificates.ok);
  qv_test::ReportSink sink(g_certificates.trusted);
  ASSERT_TRUE(sink.started());
  // With hang set the sink takes the request but doesn't answer, which keeps the transfer open
  // until the sender aborts it.
  sink.SetReply(200, "", /*hang=*/true);
  TelemetrySender& sender = UseSender(sink.Url("/telemetry"), FixedFacts);

  sender.Post(kLauncherTelemetryType, Event("new_launcher", "held"), 0);
  // Makes sure the first event is in transfer before the second is posted. Stop() then meets one
  // event of each kind, one to abort and one to drop.
  ASSERT_TRUE(sink.WaitForRequests(1, kWait));
  sender.Post(kLauncherTelemetryType, Event("new_launcher", "waiting"), 0);
  // No time is allowed for sending, and false reports that not everything went out.
  EXPECT_FALSE(sender.Stop(base::TimeDelta(0)));
  EXPECT_EQ(PendingTelemetryCount(), 0);
  // Only the held event reached the endpoint; the waiting one was dropped without being sent, and
  // the log counts it as 1.
  EXPECT_EQ(sink.Requests().size(), 1u);
  const std::string log = ReadWhole(log_file_);
  EXPECT_NE(log.find("curl_easy_perform() failed: "), std::string::npos) << log;
  EXPECT_NE(log.find("1 events dropped at shutdown"), std::string::npos) << log;
}

// ---- Endpoints that fail ----------------------------------------------------

int UnusedLocalPort() {
  // Finds a port that nobody listens on. The address leaves the port at 0, so bind() lets the
  // kernel choose one and getsockname() tells which. The socket never listens and is closed, so a
  // connection to that port is refused. The result is 0 if a step fails.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

TEST_F(TelemetryTest, DeadEndpointFailsOnTheSendingThreadOnly) {
  int port = UnusedLocalPort();
  ASSERT_NE(port, 0);
  UseSender("http://127.0.0.1:" + std::to_string(port) + "/telemetry");

  testing::internal::CaptureStderr();
  // The result says that the event was accepted, not that it arrived: it is 0 although the
  // transfer is bound to fail.
  EXPECT_EQ(PostLauncherEvent("new_launcher", "start", ""), 0);
  // Kept in a variable and checked only after the capture has ended, so a failed check can't leave
  // stderr redirected.
  bool finished = WaitForPendingTelemetry(kWait);
  std::string terminal = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(finished);
  // The player can do nothing about a lost event: the failure is the log's.
  EXPECT_EQ(terminal, "");
  const std::string log = ReadWhole(log_file_);
  EXPECT_NE(log.find("curl_easy_perform() failed: "), std::string::npos) << log;
  // The event was still logged before the post failed.
  EXPECT_NE(log.find("\"new_launcher\""), std::string::npos);
}

TEST_F(TelemetryTest, EndpointThatNeverAnswersDoesNotHoldTheCaller) {
  qv_test::ReportSink sink;
  ASSERT_TRUE(sink.started());
  sink.SetReply(200, "", /*hang=*/true);
  UseSender(sink.Url("/telemetry"));

  EXPECT_EQ(PostDownloadMetrics("fullbag_download_progress", 5, 10, 100, -1), 0);
  // The caller is back while the request sits unanswered at the endpoint.
  ASSERT_TRUE(sink.WaitForRequests(1, kWait));
  // An event counts as pending until its transfer ends, not merely until the request has been
  // sent.
  EXPECT_EQ(PendingTelemetryCount(), 1);

  // Stopping the sink breaks the open connection, which makes the transfer fail now. The wait
  // after it would otherwise last as long as the endpoint stays silent.
  sink.Stop();
  EXPECT_TRUE(WaitForPendingTelemetry(kWait));
  const std::string log = ReadWhole(log_file_);
  EXPECT_NE(log.find("curl_easy_perform() failed: "), std::string::npos) << log;
}

// With a time-out the event goes out on the calling thread, and the time-out
// bounds the whole transfer.
TEST_F(TelemetryTest, TimeoutBoundsASendOnTheCallingThread) {
  qv_test::ReportSink sink;
  ASSERT_TRUE(sink.started());
  sink.SetReply(200, "", /*hang=*/true);
  UseSender(sink.Url("/telemetry"));

  // The last argument, 1, is the time-out; the other tests pass 0 to have the event queued. The
  // result is 0 even though the transfer runs into its time-out.
  EXPECT_EQ(PostTelemetry(kLauncherTelemetryType, Event("new_launcher", "bounded"), 1), 0);
  // Checked without waiting first: the call sent the event itself, so nothing is left for another
  // thread.
  EXPECT_EQ(PendingTelemetryCount(), 0);
  // Shows that the time ran out while waiting for the answer and not while connecting.
  EXPECT_TRUE(sink.WaitForRequests(1, kWait));
  const std::string log = ReadWhole(log_file_);
  // This is libcurl's text for a time-out, which tells the case apart from a refused or broken
  // connection.
  EXPECT_NE(log.find("curl_easy_perform() failed: Timeout was reached"), std::string::npos) << log;
}

// ---- HTTPS ------------------------------------------------------------------

TEST_F(TelemetryTest, HttpsEndpointWithTrustedCertificate) {
  ASSERT_TRUE(g_certificates.ok);
  qv_test::ReportSink sink(g_certificates.trusted);
  ASSERT_TRUE(sink.started());
  UseSender(sink.Url("/telemetry"));

  PostLauncherEvent("new_launcher", "start", "");
  // The event stops being pending only after its transfer, so the request can be read from the
  // sink without waiting for it there.
  ASSERT_TRUE(WaitForPendingTelemetry(kWait));
  ASSERT_EQ(sink.Requests().size(), 1u);
  EXPECT_EQ(ReceivedEvent(sink.Requests()[0].body).Text("msg"), "start");
}

// Events describe the player's machine: they go only to a peer whose
// certificate and name check out.
TEST_F(TelemetryTest, HttpsEndpointMustBeVerified) {
  ASSERT_TRUE(g_certificates.ok);
  struct Case {
    const char* what;
    qv_test::ReportSink::Tls tls;
  };
  // Each certificate is wrong in one respect only. The first names the right address but is not
  // signed by the CA; the second is signed by the CA but names another host. Dropping either check
  // lets one case through.
  const Case cases[] = {
      {"self-signed certificate", g_certificates.untrusted},
      {"certificate for another host", g_certificates.wrong_host},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qv_test::ReportSink sink(c.tls);
    ASSERT_TRUE(sink.started());
    // A new sender for each case applies the first-event rule again and empties the log, so the
    // second case can't pass on the failure line of the first.
    UseSender(sink.Url("/telemetry"));

    PostLauncherEvent("new_launcher", "start", "");
    EXPECT_TRUE(WaitForPendingTelemetry(kWait));
    // Verification fails during the TLS handshake, before any HTTP is sent, so the endpoint sees
    // nothing of the event.
    EXPECT_TRUE(sink.Requests().empty());
    const std::string log = ReadWhole(log_file_);
    EXPECT_NE(log.find("curl_easy_perform() failed: "), std::string::npos) << log;
  }
}

// ---- Process exit -----------------------------------------------------------

struct ProbeResult {
  // The initial values describe a probe that never started. They are also what the caller gets
  // when the launch fails.
  bool exited = false;
  platform::TerminationStatus status = platform::TerminationStatus::kStillRunning;
  int exit_code = -1;
};

// Runs a copy of the probe (posts "quit", returns from main) against
// `endpoint`: the copy lies in `dir`/program, its current directory is
// `dir`/started_from, as for a program started from another folder.
ProbeResult RunExitProbe(const std::string& endpoint, const fs::path& dir) {
  // The stream closes at the end of the statement, so the file is complete before the probe reads
  // it. The probe is a separate process and gets its endpoint from this file, not from a sender
  // set up here.
  std::ofstream(dir / "deployment.ini")
      << "[deployment]\ntelemetry_https = " << endpoint
      << "\nca_file = " << (g_certificates.dir / "ca.pem").string() << "\n";
  fs::create_directories(dir / "program");
  fs::create_directories(dir / "started_from");
  const fs::path program = dir / "program" / "telemetry_exit_probe";
  // The probe puts its log beside its own executable, so running a copy keeps the log inside the
  // test's directory.
  fs::copy_file(QV_TELEMETRY_EXIT_PROBE, program, fs::copy_options::overwrite_existing);
  platform::LaunchOptions options;
  options.current_directory = dir / "started_from";
  platform::Process probe =
      platform::LaunchProcess({program.string(), (dir / "deployment.ini").string()}, options);
  ProbeResult result;
  if (!probe.IsValid())
    return result;
  // A probe that overruns kWait is killed and waited for, so it can't outlive the test. In that
  // case exited stays false and status keeps its initial value.
  result.exited = probe.WaitForExitWithTimeout(kWait, &result.exit_code);
  if (!result.exited)
    probe.Terminate(1, /*wait=*/true);
  else
    result.status = probe.GetTerminationStatus(&result.exit_code);
  return result;
}

TEST_F(TelemetryTest, QuitEventPostedJustBeforeExitGetsOut) {
  qv_test::ReportSink sink;
  ASSERT_TRUE(sink.started());
  ProbeResult probe = RunExitProbe(sink.Url("/telemetry"), dir_);
  ASSERT_TRUE(probe.exited);
  EXPECT_EQ(probe.status, platform::TerminationStatus::kNormalTermination);
  // By now the probe is gone, so this request must have been sent before or during its exit.
  ASSERT_EQ(sink.Requests().size(), 1u);
  EXPECT_EQ(ReceivedEvent(sink.Requests()[0].body).Text("msg"), "quit");
  // The program's own log file, beside the program, never in the folder it
  // was started from.
  EXPECT_NE(ReadWhole(dir_ / "program" / "qv_download.log").find("\"quit\""), std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "started_from" / "qv_download.log"));
}

// The sender thread is stopped (its transfer aborted) before libcurl's and
// OpenSSL's exit handlers run: the process ends by itself, without a crash.
TEST_F(TelemetryTest, EndpointThatNeverAnswersDoesNotHoldProcessExit) {
  ASSERT_TRUE(g_certificates.ok);
  for (bool tls : {false, true}) {
    SCOPED_TRACE(tls ? "https" : "http");
    // Built in place inside the loop because the two passes use different constructors, and
    // destroyed at the end of each pass.
    std::optional<qv_test::ReportSink> sink;
    if (tls)
      sink.emplace(g_certificates.trusted);
    else
      sink.emplace();
    ASSERT_TRUE(sink->started());
    sink->SetReply(200, "", /*hang=*/true);
    // Each pass has its own folder, so the second starts without the first one's deployment file
    // and log.
    const fs::path dir = dir_ / (tls ? "https" : "http");
    fs::create_directories(dir);
    ProbeResult probe = RunExitProbe(sink->Url("/telemetry"), dir);
    // The endpoint never answers, so an exit that waited for the transfer without limit would run
    // past kWait and fail here.
    ASSERT_TRUE(probe.exited);
    EXPECT_EQ(probe.status, platform::TerminationStatus::kNormalTermination);
    // Without this check a probe that quit before sending anything would pass too, and would prove
    // nothing about an open transfer.
    EXPECT_TRUE(sink->WaitForRequests(1, kWait));
  }
}

}  // namespace
}  // namespace qv_post_log
