/*
 * Feeds JSON texts to OnProgress and OnFinish and compares the messages a Recorder receives
 * through DownloadState, the captured console output and the worker log. The fixture gives each
 * test its own state, recorder and callbacks, with a clock that moves only when a test sets now_.
 * The log file is shared by the suite, so tests search it for text instead of comparing it whole.
 * Table rows run on the fixture share one EngineCallbacks, so their order matters where progress
 * state carries over.
 */
#include "ferrow/src/engine_callbacks.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/strings/utf_string_conversions.h"
#include "ferrow/src/download_state.h"
#include "ferrow/src/send_msg_to_server_delegate.h"
#include "ferrow/src/worker_log.h"
#include "tests/support/local_http_server.h"

namespace {

// One report as the launcher would receive it.
struct Sent {
  std::string kind;  // "progress", "output", "finish"
  int code = 0;
  std::string text;
  IPC::DownloadProgress progress;

  // Compares the progress values too, floats exactly, so expected numbers must come out of the
  // same float conversions as the code's.
  bool operator==(const Sent&) const = default;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Sent; without
// it a failed comparison prints raw bytes.
std::ostream& operator<<(std::ostream& out, const Sent& s) {
  out << s.kind << " " << s.code << " \"" << s.text << "\"";
  if (s.kind == "progress") {
    out << " {" << s.progress.speed_mb << ", " << s.progress.progress << ", "
        << s.progress.rest_seconds << ", " << s.progress.bytes_done << ", "
        << s.progress.total_bytes << "}";
  }
  return out;
}

// The values fill DownloadProgress by position, so they depend on the order of its fields.
Sent Progress(int speed_mb, float progress, float rest, int64_t bytes, int64_t size) {
  return {"progress", 0, "", {speed_mb, progress, rest, bytes, size}};
}
Sent Output(int code, const std::string& text) {
  return {"output", code, text, {}};
}
Sent Finish(int code, const std::string& text) {
  return {"finish", code, text, {}};
}

class Recorder : public SendMsgToServerDelegate {
 public:
  void SendProgress(const IPC::DownloadProgress& progress) override {
    sent.push_back({"progress", 0, "", progress});
  }
  void SendOutput(int code, const std::u16string& text) override {
    // Back to UTF-8, so expectations can be plain string literals.
    sent.push_back(Output(code, base::UTF16ToUTF8(text)));
  }
  void SendFinish(int code, const std::u16string& text) override {
    sent.push_back(Finish(code, base::UTF16ToUTF8(text)));
  }
  std::vector<Sent> sent;
};

// The worker log is written to the current directory: keep it out of the
// build tree.
class EngineCallbacksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    log_dir_ = new qv_test::ScopedTempDir;
    ASSERT_EQ(0, chdir(log_dir_->path().c_str()));
  }
  static void TearDownTestSuite() {
    delete log_dir_;
    log_dir_ = nullptr;
  }
  void SetUp() override { state_.SetReporter(&recorder_); }

  static std::string Log() {
    std::ifstream in(log_dir_->path() / ferrow::kWorkerLogFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  static qv_test::ScopedTempDir* log_dir_;
  DownloadState state_;
  Recorder recorder_;
  RestTimeEstimator::Clock::time_point now_{};
  // Declared last: it borrows state_ and reads now_ through `this`, so both must be built before
  // it and destroyed after it. The lambda reads now_ at each call, not once.
  EngineCallbacks callbacks_{state_, [this] { return now_; }};
};

qv_test::ScopedTempDir* EngineCallbacksTest::log_dir_ = nullptr;

TEST_F(EngineCallbacksTest, DownloadProgressArithmetic) {
  // One engine run on the test's clock: the first report fixes the speed
  // cap at 0 / 500 + 500.
  using namespace std::chrono_literals;
  // `at` is the time since the clock's epoch, not since the row before. The estimates follow from
  // bytes and time, not from the reported speed: at 4000ms, 800 bytes in 4 s are 200 a second, so
  // the last 200 take 1 s.
  struct Case {
    std::chrono::milliseconds at;
    const char* json;
    Sent expected;
    const char* trace;
  } cases[] = {
      // No rate yet: no estimate.
      {0ms, R"({"progress":0,"speed":0,"bytes":0,"size":1000,"cost":0})",
       Progress(0, 0, 0, 0, 1000), "progress:0 speed:0MB/s restTime:0 cost:0 bytes:0 size:1000\n"},
      // Half a second of samples is too short for a rate; half a MiB/s
      // rounds up.
      {500ms, R"({"progress":0.1,"speed":524288,"bytes":100,"size":1000,"cost":1})",
       Progress(1, 0.1f, 0, 100, 1000),
       "progress:0.1 speed:1MB/s restTime:0 cost:1 bytes:100 size:1000\n"},
      // 400 bytes in 2 s: 600 bytes to go take 3 s.
      {2000ms, R"({"progress":0.4,"speed":1572864,"bytes":400,"size":1000,"cost":2})",
       Progress(2, 0.4f, 3, 400, 1000),
       "progress:0.4 speed:2MB/s restTime:3 cost:2 bytes:400 size:1000\n"},
      // 600 MiB/s is above the cap: 500 is sent; the estimate is the bytes'.
      {4000ms, R"({"progress":0.8,"speed":629145600,"bytes":800,"size":1000,"cost":4})",
       Progress(500, 0.8f, 1, 800, 1000),
       "progress:0.8 speed:500MB/s restTime:1 cost:4 bytes:800 size:1000\n"},
      // Missing values count as 0; a new total starts the estimate over.
      {5000ms, R"({"speed":2097152})", Progress(2, 0, 0, 0, 0),
       "progress:0 speed:2MB/s restTime:0 cost:0 bytes:0 size:0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    now_ = RestTimeEstimator::Clock::time_point{} + c.at;
    recorder_.sent.clear();
    testing::internal::CaptureStdout();
    callbacks_.OnProgress(c.json);
    EXPECT_EQ(c.trace, testing::internal::GetCapturedStdout());
    EXPECT_EQ(std::vector<Sent>{c.expected}, recorder_.sent);
  }
  // Every report at progress 0 is a milestone in the worker log.
  std::string log = Log();
  size_t milestones = 0;
  // The space after 0 keeps lines such as 0.1 from matching. Two are expected, from the first row
  // and from the last, where a missing progress reads as 0.
  for (size_t pos = log.find("download progress: 0 "); pos != std::string::npos;
       pos = log.find("download progress: 0 ", pos + 1))
    ++milestones;
  EXPECT_EQ(2u, milestones) << log;
}

TEST(EngineCallbacksSpeedTest, WholeMegabytesToTheNearestAndNeverZeroWhileBytesArrive) {
  // Several rows sit on the edges: 524287 is just under half a MiB, rounds to 0 and is raised to
  // 1; 1572863 is just under 1.5 and stays 1; 2726297 is about 2.6 and gives 3. The largest
  // int32_t is just under 2048 MiB and rounds up to it.
  const struct {
    int32_t bytes_per_second;
    int speed_mb;
  } kCases[] = {
      {0, 0},       {-5, 0},      {1, 1},       {524287, 1},      {524288, 1},        {1048576, 1},
      {1572863, 1}, {1572864, 2}, {2726297, 3}, {104857600, 100}, {2147483647, 2048},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(c.speed_mb, EngineCallbacks::SpeedMb(c.bytes_per_second)) << c.bytes_per_second;
}

TEST_F(EngineCallbacksTest, TheCapIsFixedByTheFirstReport) {
  // 1500 MiB/s: the cap becomes 1500 / 500 + 500 = 503 and applies at once.
  callbacks_.OnProgress(R"({"progress":0.1,"speed":1572864000})");
  // 1000 MiB/s would give a cap of 502 if it were worked out again.
  callbacks_.OnProgress(R"({"progress":0.2,"speed":1048576000})");
  // Stops here on a wrong count, since the next lines index both elements.
  ASSERT_EQ(2u, recorder_.sent.size());
  EXPECT_EQ(503, recorder_.sent[0].progress.speed_mb);
  EXPECT_EQ(503, recorder_.sent[1].progress.speed_mb);
  // A second object of its own starts again; the process has one.
  EXPECT_EQ(&EngineCallbacks::ForProcess(), &EngineCallbacks::ForProcess());
}

TEST_F(EngineCallbacksTest, FinishReports) {
  // The 7 comes back in the failure trace as needTaskNum.
  state_.BeginJob(7);
  // Markers win over `via`, so the second row sends no progress although it has size and bytes.
  // `finished` counts only as a JSON true; the number 1 sends nothing. In the last row the escaped
  // zero character ends the name, so x.dat appears neither in the message nor in the trace.
  struct Case {
    const char* json;
    std::vector<Sent> expected;
    const char* out;
    const char* err;
  } cases[] = {
      {R"({"filepath":"__DOWNLOAD_LOCAL_CHECK__"})",
       {Output(0, "__DOWNLOAD_LOCAL_CHECK__")},
       "[FerrowDownloadCallback] onFinish: __DOWNLOAD_LOCAL_CHECK__\n",
       ""},
      {R"({"filepath":"__DOWNLOAD_REQUEST_START__","via":"disk","size":1,"bytes":1})",
       {Output(0, "__DOWNLOAD_REQUEST_START__")},
       "[FerrowDownloadCallback] onFinish: __DOWNLOAD_REQUEST_START__\n",
       ""},
      {R"({"via":"disk","bytes":250,"size":1000})",
       {Progress(-1, 0.25f, 450, 250, 1000)},
       "local file check progress:0.25  restTime:450 bytes:250 "
       "size:1000\n\n[FerrowDownloadCallback] onFinish: \n",
       ""},
      // A local-check report that also names a file goes on to report it.
      {R"({"via":"disk","bytes":1000,"size":1000,"filepath":"a.dat"})",
       {Progress(-1, 1, 0, 1000, 1000), Finish(2, "a.dat")},
       "local file check progress:1  restTime:0 bytes:1000 size:1000\n\n[FerrowDownloadCallback] "
       "onFinish: a.dat\n",
       ""},
      {R"({"via":"disk","bytes":5})", {}, "[FerrowDownloadCallback] onFinish: \n", ""},
      {R"({"filepath":"data/map 1.pak","size":10,"bytes":10})",
       {Finish(2, "data/map 1.pak")},
       "[FerrowDownloadCallback] onFinish: data/map 1.pak\n",
       ""},
      {R"({"filepath":"__PRIVATE__"})", {}, "[FerrowDownloadCallback] onFinish: __PRIVATE__\n", ""},
      {R"({"filepath":"b.dat","error":"b.dat: md5 mismatch"})",
       {Finish(3, "b.dat: md5 mismatch")},
       "",
       "[FerrowDownloadCallback] onFinish Error: b.dat: md5 mismatch  file:b.dat\n"},
      {R"({"filepath":"__DOWNLOAD_END__","finished":false})", {}, "", ""},
      {R"({"filepath":"__DOWNLOAD_END__","finished":1})", {}, "", ""},
      {R"({"filepath":"__DOWNLOAD_END__","error":"b.dat: HTTP 404"})",
       {Finish(1, "b.dat: HTTP 404")},
       "",
       "[FerrowDownloadCallback] Failed needTaskNum:7 failed jsondata: b.dat: HTTP 404\n"},
      {R"({"filepath":"__DOWNLOAD_END__","finished":true})",
       {Finish(0, "")},
       "[FerrowDownloadCallback] onAllFinish \n",
       ""},
      {R"({"filepath":"\u00e9t\u00e9\u0000x.dat"})",
       {Finish(2, "\xC3\xA9t\xC3\xA9")},
       "[FerrowDownloadCallback] onFinish: \xC3\xA9t\xC3\xA9\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    recorder_.sent.clear();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    callbacks_.OnFinish(c.json);
    // Fetching the text ends the capture, so both streams must be read in each row before the next
    // one starts capturing.
    EXPECT_EQ(c.err, testing::internal::GetCapturedStderr());
    EXPECT_EQ(c.out, testing::internal::GetCapturedStdout());
    EXPECT_EQ(c.expected, recorder_.sent);
  }
  EXPECT_TRUE(state_.finished());
  // Every report is in the worker log as it came.
  std::string log = Log();
  // Searches for the unparsed text: the last row is in the log with its escapes as written, not
  // with the decoded name.
  for (const Case& c : cases)
    EXPECT_NE(std::string::npos, log.find(c.json)) << c.json;
}

TEST_F(EngineCallbacksTest, UnreadableReports) {
  // The text is cut off and ends in 0xFF, a byte UTF-8 never uses. The console gets it unchanged,
  // while the message, converted to UTF-16, has the replacement character U+FFFD, which is EF BF
  // BD in UTF-8. In the second text %s and %n must come out as they are, not be taken as format
  // codes.
  const std::string text = "{\"progress\":0.5,\"x\":\xFF";
  testing::internal::CaptureStderr();
  callbacks_.OnProgress(text);
  callbacks_.OnFinish("not json %s %n");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ("[FerrowDownloadCallback] onProgress cJSON_Parse failed: " + text +
                "\n[FerrowDownloadCallback] onFinish cJSON_Parse failed: not json %s %n\n",
            err);
  EXPECT_EQ((std::vector<Sent>{
                Output(2, "onProgress cJSON_Parse error: {\"progress\":0.5,\"x\":\xEF\xBF\xBD"),
                Output(2, "onFinish cJSON_Parse error: not json %s %n")}),
            recorder_.sent);
  std::string log = Log();
  // OnProgress logs the heading and the text as two entries, so the heading's line ends after the
  // space; OnFinish logs the text alone.
  EXPECT_NE(std::string::npos,
            log.find("[FerrowDownloadCallback] onProgress cJSON_Parse failed: \n"))
      << log;
  EXPECT_NE(std::string::npos, log.find("not json %s %n\n")) << log;
}

TEST_F(EngineCallbacksTest, NothingIsSentWithoutAReportingInterface) {
  // With no argument it clears whatever reporter is set, here the one from SetUp. The calls below
  // cover a progress, an end and a file report, since each kind goes through its own Report call.
  state_.DetachReporter();
  testing::internal::CaptureStdout();
  callbacks_.OnProgress(R"({"progress":0.5,"speed":1})");
  callbacks_.OnFinish(R"({"filepath":"__DOWNLOAD_END__","finished":true})");
  callbacks_.OnFinish(R"({"filepath":"a.dat"})");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(recorder_.sent.empty());
  // The traces are still written.
  EXPECT_NE(std::string::npos, out.find("progress:0.5 speed:1MB/s")) << out;
  EXPECT_NE(std::string::npos, out.find("onAllFinish")) << out;
  EXPECT_NE(std::string::npos, out.find("onFinish: a.dat")) << out;
}

}  // namespace
