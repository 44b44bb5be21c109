/*
 * Runs the planner against an in-memory set of server documents and compares the command it yields
 * with expected JSON. The fixture's configuration, state, fake servers and directory last for a
 * whole test, while Plan builds a fresh planner over them at each call. Most tests loop over a
 * table of cases. Since the planner writes the bag version back into the configuration and the
 * directory, and the fakes record what they see, a loop has to reset whatever would disturb its
 * next case.
 */
#include "ferrow/src/download_planner.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "base/strings/utf_string_conversions.h"
#include "ferrow/src/bag_version_file.h"
#include "ferrow/src/download_config.h"
#include "ferrow/src/download_state.h"
#include "ferrow/src/list_version.h"
#include "ferrow/src/send_msg_to_server_delegate.h"
#include "tests/support/local_http_server.h"

namespace {

struct JsonDeleter {
  void operator()(cJSON* json) const { cJSON_Delete(json); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// Keeps the output messages and ignores progress and finish calls. The text is turned back into
// UTF-8 so that it can be compared with ordinary string literals.
class RecordingReporter : public SendMsgToServerDelegate {
 public:
  void SendProgress(const IPC::DownloadProgress&) override {}
  void SendOutput(int code, const std::u16string& text) override {
    outputs.push_back({code, base::UTF16ToUTF8(text)});
  }
  void SendFinish(int, const std::u16string&) override {}
  std::vector<std::pair<int, std::string>> outputs;
};

// The servers, as the fetcher sees them: URL -> body (gzip bodies already
// decoded), 404 for anything else. Every fetch is recorded with its gzip flag.
class FakeServers {
 public:
  // The returned function holds a pointer to this object, so the object must outlive the planner
  // that uses it. Entries in failures are looked up first and win over a body published under the
  // same address.
  DownloadPlanner::Fetcher Fetcher() {
    return [this](const std::string& url, bool gzip) {
      // Recorded before the outcome is known, so failed requests are in the list too. A "gz "
      // prefix marks requests that asked for decoding.
      fetched.push_back((gzip ? "gz " : "") + url);
      if (auto failed = failures.find(url); failed != failures.end())
        return failed->second;
      ferrow::FetchResult result;
      auto it = bodies.find(url);
      if (it == bodies.end()) {
        result.status = 404;
        result.error = "HTTP 404";
      } else {
        result.status = 200;
        result.body = it->second;
      }
      return result;
    };
  }
  std::map<std::string, std::string> bodies;
  std::map<std::string, ferrow::FetchResult> failures;
  std::vector<std::string> fetched;
};

// The arguments go into the XML as they are, so a caller that wants a quote in an address has to
// pass it escaped, as "&quot;".
std::string VersionList(const std::string& content, const std::string& list_name) {
  return "<VersionList><Server><Http url=\"" + content + "\"/></Server><Exist><File name=\"" +
         list_name + "\"/></Exist></VersionList>";
}

// The two parts of data/big.pak cover its 300 bytes without a gap: 0 to 200 and 200 to 300.
// Without splitting the list gives three entries; with splitting that file alone gives two.
constexpr char kFileList[] =
    "<FileList><Exist>"
    "<File name=\"launch.exe\" size=\"120\" md5=\"m1\"/>"
    "<File name=\"data/big.pak\" size=\"300\" md5=\"m2\">"
    "<Part id=\"0\" start=\"0\" length=\"200\" md5=\"p0\"/>"
    "<Part id=\"1\" start=\"200\" length=\"100\" md5=\"p1\"/></File>"
    "<File name=\"update.ini\" size=\"40\" md5=\"m3\"/>"
    "</Exist></FileList>";

// The command the planner should issue: `downfile` and the head values that
// vary, the rest fixed.
std::string ExpectedCommand(const std::string& rootpath_json,
                            const std::string& rooturl,
                            const char* logopen,
                            const char* retry_fast,
                            const char* pcdn,
                            const std::string& downfile) {
  // rootpath_json comes with its quotes and escapes already in place, while rooturl is put between
  // quotes here and must already be escaped. An empty pcdn leaves the key out instead of writing
  // an empty value.
  return std::string(R"({"methodId":"download","projectid":"qv2","downloadid":"1700000000123",)") +
         R"("logopen":")" + logopen + R"(","threadnum":"4","type":"patch","rootpath":)" +
         rootpath_json + R"(,"rooturl":")" + rooturl + R"(","chf":"md5","retry_fast":")" +
         retry_fast + "\"" + (*pcdn ? std::string(",\"pcdn\":") + pcdn : std::string()) +
         R"(,"downfile":)" + downfile + "}";
}

// Whole-file entries in the order of kFileList. The parts of data/big.pak are absent because
// split_parts is off by default.
const std::string kAllFiles =
    R"([{"targeturl":"launch.exe","filepath":"launch.exe","size":120,"hash":"m1"},)"
    R"({"targeturl":"data/big.pak","filepath":"data/big.pak","size":300,"hash":"m2"},)"
    R"({"targeturl":"update.ini","filepath":"update.ini","size":40,"hash":"m3"}])";

// Tests set config_ and web_, call Plan and then look at the result, the recorded outputs and the
// requests made.
class DownloadPlannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same number stands as text in ExpectedCommand, so the two have to change together.
    config_.download_id = 1700000000123;
    config_.root_path = "/games/ardune";
    config_.engine_log = true;
    config_.use_https = true;
    state_.SetReporter(&reporter_);
  }

  // A new planner for each call means that nothing carries over inside it; what does carry over is
  // in config_ and the directory. The directory serves both for flag files and for the bag-version
  // file.
  DownloadPlanner::Plan Plan() {
    DownloadPlanner planner(config_, state_, servers_, web_.Fetcher(), dir_.path());
    return planner.PlanForKind();
  }

  // The planner tests whether the file exists and does not read it, so empty content is enough.
  void Flag(const char* name) { qv_test::WriteTestFile(dir_.path() / name, ""); }

  // Publishes both documents a list kind asks for: the version list, which names the file list,
  // and the file list itself. The default base is the HTTPS address of the fast-download host;
  // patches and plain HTTP need another.
  void PublishList(const std::string& data_name,
                   const std::string& content,
                   const std::string& list_name,
                   const std::string& file_list,
                   const std::string& base = "https://fast.example") {
    web_.bodies[base + "/" + data_name] = VersionList(content, list_name);
    web_.bodies[base + "/" + list_name] = file_list;
  }

  // A failed ASSERT returns from this helper alone, and the calling test goes on to its next
  // check.
  static void ExpectSameJson(const std::string& expected, const std::string& actual) {
    Json want(cJSON_Parse(expected.c_str()));
    Json got(cJSON_Parse(actual.c_str()));
    ASSERT_TRUE(want) << expected;
    ASSERT_TRUE(got) << actual;
    // cJSON_Compare ignores the order of object keys, which is why the loop below walks both
    // objects side by side. That walk covers the outermost keys, not those inside "downfile".
    EXPECT_TRUE(cJSON_Compare(want.get(), got.get(), true))
        << "expected " << expected << "\nactual   " << actual;
    // Keys keep their order.
    for (const cJSON *a = want->child, *b = got->child; a || b;
         a = a ? a->next : nullptr, b = b ? b->next : nullptr) {
      // The loop runs while either side has a key left, so if one object is longer the test stops
      // here before a null pointer is read.
      ASSERT_TRUE(a && b);
      EXPECT_STREQ(a->string, b->string);
    }
  }

  // The patch host has a port to show that it is carried into the addresses unchanged. The content
  // root matters for the mini package; list kinds take their root address from the version list.
  const DownloadPlanner::Servers servers_{"fast.example", "patch.example:8443", "update.example",
                                          "https://cdn.example/content"};
  qv_test::ScopedTempDir dir_;
  DownloadConfig config_;
  DownloadState state_;
  RecordingReporter reporter_;
  FakeServers web_;
};

// Each case varies the kind, which selects the data name, and the flag files, which change head
// values. The list name stays the same for all kinds because the planner takes it from the version
// list, not from the kind.
TEST_F(DownloadPlannerTest, ListKindsAndTheFlagFiles) {
  struct Case {
    const char* name;
    int kind;
    const char* data_name;
    std::vector<const char*> flags;
    bool engine_log;
    const char* logopen;
    const char* retry_fast;
    const char* pcdn;
  } cases[] = {
      {"kind 6, no flags", 6, "qv4fix.data", {}, true, "true", "true", "1"},
      {"kind 4, cdn.flag", 4, "qv2fix.data", {"cdn.flag"}, true, "true", "true", "0"},
      {"default kind, nolog.txt",
       1,
       "qv3_setup.exe.data",
       {"nolog.txt"},
       true,
       "false",
       "true",
       "1"},
      {"unknown kind, retry_fast.flag",
       3,
       "qv3_setup.exe.data",
       {"retry_fast.flag"},
       true,
       "true",
       "false",
       "1"},
      {"engine log off", 6, "qv4fix.data", {}, false, "false", "true", "1"},
      {"all flags",
       6,
       "qv4fix.data",
       {"cdn.flag", "nolog.txt", "retry_fast.flag"},
       true,
       "false",
       "false",
       "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Flag files and a saved bag version from the case before would change this one, so the
    // directory is emptied and made again.
    std::filesystem::remove_all(dir_.path());
    std::filesystem::create_directories(dir_.path());
    for (const char* flag : c.flags)
      Flag(flag);
    web_.bodies.clear();
    reporter_.outputs.clear();
    PublishList(c.data_name, "https://cdn.example/content/qv/2.0.1208",
                "qv2fix.2.0.1208.whelk.list", kFileList);
    config_.kind = c.kind;
    config_.engine_log = c.engine_log;
    // An empty bag version rules out a resume, so the newest list is the one planned in each case.
    config_.bag_version.clear();
    DownloadPlanner::Plan plan = Plan();
    EXPECT_EQ(3, plan.count);
    ExpectSameJson(ExpectedCommand("\"/games/ardune\"", "https://cdn.example/content/qv/2.0.1208",
                                   c.logopen, c.retry_fast, c.pcdn, kAllFiles),
                   plan.command);
    // One list means one version report, with the version taken from the list name:
    // "qv2fix.2.0.1208.whelk.list" gives 2.0.1208.
    ASSERT_EQ(1u, reporter_.outputs.size());
    EXPECT_EQ(std::make_pair(3, std::string("2.0.1208")), reporter_.outputs[0]);
    // Kinds 1 and 4 remember the list they started.
    bool keeps = c.kind == 1 || c.kind == 4;
    // For the other kinds the directory holds no bag version, and loading one gives an empty
    // string.
    EXPECT_EQ(keeps ? "qv2fix.2.0.1208.whelk.list" : "",
              ferrow::LoadBagVersion(c.kind, dir_.path()));
  }
}

// Puts quotes, backslashes, a newline, a tab and a control character into the path, the address, a
// file name and a hash. The address also starts with "http:", so the change to HTTPS and the
// escaping are both applied to it.
TEST_F(DownloadPlannerTest, RequestValuesCannotChangeTheCommandsStructure) {
  config_.kind = 6;
  config_.root_path = "D:\\Game\\";
  // The "&quot;" and "&#1;" references are decoded by the XML reader, so the planner works with
  // the bare characters and the JSON writer has to escape them again.
  PublishList(
      "qv4fix.data", "http://cdn.example/q&quot;v", "l.whelk.list",
      "<L><Exist><File name='a\",&quot;x&quot;:&quot;y\n\t' size='5' md5='m&#1;'/></Exist></L>");
  DownloadPlanner::Plan plan = Plan();
  ASSERT_EQ(1, plan.count);
  // The backslashes appear doubled in the text, as the engine has always
  // been given them, and read back as the request's path.
  EXPECT_NE(std::string::npos, plan.command.find(R"("rootpath":"D:\\Game\\")")) << plan.command;
  ExpectSameJson(
      ExpectedCommand(
          R"("D:\\Game\\")", R"(https://cdn.example/q\"v)", "true", "true", "1",
          R"([{"targeturl":"a\",\"x\":\"y\n\t","filepath":"a\",\"x\":\"y\n\t","size":5,"hash":"m\u0001"}])"),
      plan.command);
}

// Each case changes one thing: how the content address is rewritten, which files the filter keeps,
// or whether files are split into parts. The other settings are written again for each case so
// that none carries over.
TEST_F(DownloadPlannerTest, AddressesSchemesFilterAndParts) {
  config_.kind = 6;
  struct Case {
    const char* name;
    bool use_https;
    const char* content;
    const char* rooturl;
    std::string filter;
    bool split;
    std::string downfile;
    int count;
  } cases[] = {
      {"http content made https", true, "http://cdn.example/c/2.0.1", "https://cdn.example/c/2.0.1",
       "", false, kAllFiles, 3},
      {"https content unchanged", true, "https://cdn.example/c/2.0.1",
       "https://cdn.example/c/2.0.1", "", false, kAllFiles, 3},
      {"plain http kept without https", false, "http://cdn.example/c/2.0.1",
       "http://cdn.example/c/2.0.1", "", false, kAllFiles, 3},
      {"http: later in the path is left alone", true, "https://cdn.example/http:/x",
       "https://cdn.example/http:/x", "", false, kAllFiles, 3},
      // The filter keeps any file whose name occurs in its text.
      {"filter", true, "https://c/1", "https://c/1", "update.ini,launch.exe", false,
       R"([{"targeturl":"launch.exe","filepath":"launch.exe","size":120,"hash":"m1"},)"
       R"({"targeturl":"update.ini","filepath":"update.ini","size":40,"hash":"m3"}])",
       2},
      {"filter by substring", true, "https://c/1", "https://c/1", "xdata/big.pak.old", false,
       R"([{"targeturl":"data/big.pak","filepath":"data/big.pak","size":300,"hash":"m2"}])", 1},
      {"parts", true, "https://c/1", "https://c/1", "data/big.pak", true,
       R"([{"targeturl":"data/big.pak","filepath":"data/big.pak.0","first":0,"last":200,"hash":"p0"},)"
       R"({"targeturl":"data/big.pak","filepath":"data/big.pak.1","first":200,"last":300,"hash":"p1"}])",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web_.bodies.clear();
    web_.fetched.clear();
    config_.use_https = c.use_https;
    config_.file_filter = c.filter;
    config_.split_parts = c.split;
    // use_https changes the address the lists are fetched from as well as the root address, so the
    // documents have to be published under the matching scheme.
    const std::string base = c.use_https ? "https://fast.example" : "http://fast.example";
    PublishList("qv4fix.data", c.content, "qv4fix-1.whelk.list", kFileList, base);
    // Standard output is captured because the trace must show the content address as the list gave
    // it, while the command has the rewritten one.
    testing::internal::CaptureStdout();
    DownloadPlanner::Plan plan = Plan();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.count, plan.count);
    ExpectSameJson(ExpectedCommand("\"/games/ardune\"", c.rooturl, "true", "true", "1", c.downfile),
                   plan.command);
    // Comparing the whole list checks the order, the gzip flag and the number of requests: first
    // the version list as plain text, then the file list decoded, and no third request.
    EXPECT_EQ(
        (std::vector<std::string>{base + "/qv4fix.data", "gz " + base + "/qv4fix-1.whelk.list"}),
        web_.fetched);
    EXPECT_NE(std::string::npos, out.find(std::string("strCDNUrl:") + c.content + "\n")) << out;
  }
}

// Every plan that issues nothing says why, and whether waiting may help.
TEST_F(DownloadPlannerTest, NothingToIssue) {
  // Kind 6 saves no bag version, so the cases below cannot influence one another through a resume.
  config_.kind = 6;
  // Three ways to fail: no answer at all, an answer with a server error, and an answer that
  // arrived but could not be decoded. The first two are marked transient, and the third leads to
  // "cannot read" because its status is 200.
  const ferrow::FetchResult kRefused{"", 0, "Couldn't connect to server", true};
  const ferrow::FetchResult kBusy{"<html>503</html>", 503, "HTTP 503", true};
  const ferrow::FetchResult kNotGzip{"", 200, "not a gzip stream", false};
  const std::string kVersionListUrl = "https://fast.example/qv4fix.data";
  // The list name in these cases is just "l", which joined to the base gives this address.
  const std::string kFileListUrl = "https://fast.example/l";
  // An empty stderr_text matches whatever was printed, since searching for an empty string
  // succeeds at once. The failure is the start of the expected text, which lets a parser add
  // details after it.
  struct Case {
    const char* name;
    std::string version_list;
    std::string file_list;
    std::map<std::string, ferrow::FetchResult> failures;
    std::string filter;
    const char* stderr_text;
    std::string failure;
    bool transient;
  } cases[] = {
      {"server unreachable",
       "",
       "",
       {{kVersionListUrl, kRefused}},
       "",
       "",
       "cannot fetch the version list " + kVersionListUrl + ": Couldn't connect to server",
       true},
      {"no version list",
       "",
       "",
       {{kVersionListUrl, {"<html/>", 404, "HTTP 404", false}}},
       "",
       "",
       "cannot fetch the version list " + kVersionListUrl + ": HTTP 404",
       false},
      {"empty version list",
       "",
       kFileList,
       {},
       "",
       "CDNUrl or curVersionName failed url: versionName:\n",
       "cannot read the version list " + kVersionListUrl + ": No Root XMLElement (",
       false},
      {"version list without url",
       "<L><Server><Http/></Server><Exist><File name='l'/></Exist></L>",
       kFileList,
       {},
       "",
       "CDNUrl or curVersionName failed url: versionName:\n",
       "cannot read the version list " + kVersionListUrl + ": No url Attribute",
       false},
      {"version list with an empty url",
       VersionList("", "l"),
       kFileList,
       {},
       "",
       "CDNUrl or curVersionName failed url: versionName:l\n",
       "cannot read the version list " + kVersionListUrl + ": no content address",
       false},
      {"version list without name",
       "<L><Server><Http url='https://c/1'/></Server><Exist/></L>",
       kFileList,
       {},
       "",
       "CDNUrl or curVersionName failed url:https://c/1 versionName:\n",
       "cannot read the version list " + kVersionListUrl + ": No File XMLElement",
       false},
      {"file list server busy",
       VersionList("https://c/1", "l"),
       "",
       {{kFileListUrl, kBusy}},
       "",
       "",
       "cannot fetch the file list " + kFileListUrl + ": HTTP 503",
       true},
      {"file list not gzip",
       VersionList("https://c/1", "l"),
       "",
       {{kFileListUrl, kNotGzip}},
       "",
       "",
       "cannot read the file list " + kFileListUrl + ": not a gzip stream",
       false},
      {"file list not XML",
       VersionList("https://c/1", "l"),
       "{\"files\":[]}",
       {},
       "",
       "Exception2:No Exist XMLElement2",
       "cannot read the file list " + kFileListUrl + ": No Exist XMLElement (",
       false},
      {"no file list",
       VersionList("https://c/1", "l"),
       "",
       {},
       "",
       "",
       "nothing to download in the file list " + kFileListUrl,
       false},
      {"every file filtered out",
       VersionList("https://c/1", "l"),
       kFileList,
       {},
       "other.dat",
       "",
       "nothing to download in the file list " + kFileListUrl,
       false},
      {"only empty files",
       VersionList("https://c/1", "l"),
       "<L><Exist><File name='e' size='0' md5='x'/></Exist></L>",
       {},
       "",
       "",
       "nothing to download in the file list " + kFileListUrl,
       false},
  };
  // Documents given as "" are still published and answer with status 200, so they test empty
  // content rather than a 404. An empty version list cannot be parsed, while an empty file list
  // reads as a list without files and ends in "nothing to download".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web_.bodies = {{kVersionListUrl, c.version_list}, {kFileListUrl, c.file_list}};
    // Assigning the whole map also removes the failures of the case before.
    web_.failures = c.failures;
    config_.file_filter = c.filter;
    testing::internal::CaptureStderr();
    DownloadPlanner::Plan plan = Plan();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, plan.count);
    EXPECT_EQ("", plan.command);
    EXPECT_NE(std::string::npos, err.find(c.stderr_text)) << err;
    // Position 0 is required, so the text must begin with the expected words and not merely
    // contain them somewhere.
    EXPECT_EQ(0u, plan.failure.find(c.failure)) << plan.failure;
    EXPECT_EQ(c.transient, plan.transient);
  }
  web_.failures.clear();

  // A run that gets further than another counts the documents it read.
  web_.bodies = {{kVersionListUrl, VersionList("https://c/1", "l")}};
  // The version list arrives and the file list is refused, so one document was read. This is what
  // lets a caller tell a run that got further from one that failed at the start.
  web_.failures = {{kFileListUrl, kRefused}};
  EXPECT_EQ(1, Plan().documents);
  web_.failures.clear();
  // With the file list published the same configuration succeeds. The last case left the filter
  // empty, so all three files are planned and both documents are counted.
  web_.bodies[kFileListUrl] = kFileList;
  DownloadPlanner::Plan plan = Plan();
  EXPECT_EQ("", plan.failure);
  EXPECT_EQ(2, plan.documents);
  EXPECT_EQ(3, plan.count);
}

// The requests and version reports are checked beside the command, because they show where
// planning stopped: a missing list must end it before any later list is asked for.
TEST_F(DownloadPlannerTest, PatchesMakeOneCommandOnlyWhenEveryListGivesFiles) {
  config_.kind = 2;
  const std::string base = "https://patch.example:8443/whelk";
  // This and entry below build the two sides of one patch from the same name. Patch 2.0.1 has the
  // file "patch2.0.1.tw2" with hash "h2.0.1" in both the list and the expected command.
  auto patch_list = [](const std::string& name) {
    return "<L><Exist><File name='patch" + name + ".tw2' size='10' md5='h" + name +
           "'/></Exist></L>";
  };
  auto entry = [](const std::string& name) {
    return R"({"targeturl":"patch)" + name + R"(.tw2","filepath":"patch)" + name +
           R"(.tw2","size":10,"hash":"h)" + name + "\"}";
  };
  // In the "three" case the count is 1 although there are three entries, because PlanList starts
  // the count from zero for each list and the last list has one file.
  struct Case {
    const char* name;
    std::vector<std::string> patches;
    std::vector<std::string> published;
    std::string downfile;  // "" when nothing is issued
    int count;
    size_t asked;  // version lists fetched, in order
  } cases[] = {
      {"one", {"2.0.1"}, {"2.0.1"}, "[" + entry("2.0.1") + "]", 1, 1},
      {"three",
       {"2.0.1", "2.0.2", "2.0.3"},
       {"2.0.1", "2.0.2", "2.0.3"},
       "[" + entry("2.0.1") + "," + entry("2.0.2") + "," + entry("2.0.3") + "]",
       1,
       3},
      // A missing update cannot be skipped (the next one applies only on top
      // of it): the first missing list ends the planning, nothing is issued.
      {"middle list missing", {"2.0.1", "2.0.2", "2.0.3"}, {"2.0.1", "2.0.3"}, "", 0, 2},
      {"second of two missing", {"2.0.1", "2.0.2"}, {"2.0.1"}, "", 0, 2},
      {"first of two missing", {"2.0.1", "2.0.2"}, {"2.0.2"}, "", 0, 1},
      {"none", {}, {}, "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web_.bodies.clear();
    web_.fetched.clear();
    reporter_.outputs.clear();
    for (const std::string& name : c.published) {
      // The data name has no leading slash here, while the planner builds one with it. JoinUrl
      // removes it, so both lead to the same address.
      PublishList("kaldorpatch" + name + ".tw2.data", "https://cdn.example/patch/" + name,
                  "kaldorpatch" + name + ".whelk.list", patch_list(name), base);
    }
    config_.patch_names = c.patches;
    // Captured to keep expected error lines out of the test output; the text itself is not
    // compared.
    testing::internal::CaptureStderr();
    DownloadPlanner::Plan plan = Plan();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.count, plan.count);
    if (c.downfile.empty()) {
      EXPECT_EQ("", plan.command);
    } else {
      // The root address is that of the first patch alone, because only the first piece carries a
      // head. Later patches add entries without changing it.
      ExpectSameJson(
          ExpectedCommand("\"/games/ardune\"", "https://cdn.example/patch/" + c.published[0],
                          "true", "true", "1", c.downfile),
          plan.command);
    }
    // The expected addresses are the first c.asked patches in request order. File lists are left
    // out of the comparison by their "gz " prefix.
    std::vector<std::string> version_lists;
    for (size_t i = 0; i < c.asked; ++i)
      version_lists.push_back(base + "/kaldorpatch" + c.patches[i] + ".tw2.data");
    std::vector<std::string> asked;
    for (const std::string& url : web_.fetched) {
      if (url.compare(0, 3, "gz ") != 0)
        asked.push_back(url);
    }
    EXPECT_EQ(version_lists, asked);
    // A version is reported once its version list has been read. In the failing cases the last
    // list asked for is the missing one, so there is one report fewer than requests: two asked and
    // one reported for a missing middle list. With no patches both numbers are zero.
    EXPECT_EQ(c.downfile.empty() ? c.asked - (c.patches.empty() ? 0 : 1) : c.asked,
              reporter_.outputs.size());
    // Holds the plan to its rule in both directions: a failure text exactly when there is no
    // command.
    EXPECT_EQ(c.downfile.empty(), !plan.failure.empty()) << plan.failure;
  }
}

// Covers the conditions for resuming: the distance in builds, three-part versions, the version in
// the path of the content address, and an older list that can still be fetched. Kind 4 is used
// because it remembers its bag version.
TEST_F(DownloadPlannerTest, ResumeOfTheBagVersionsPackage) {
  config_.kind = 4;
  const std::string base = "https://fast.example";
  struct Case {
    const char* name;
    std::string bag;
    std::string current;  // list name on the server
    std::string content;
    bool older_published;
    bool resumes;
    std::string rooturl;
  } cases[] = {
      {"a few builds older", "qv2fix.2.0.1200.whelk.list", "qv2fix.2.0.1208.whelk.list",
       "https://cdn.example/qv2/2.0.1208/", true, true, "https://cdn.example/qv2/2.0.1200"},
      {"nine builds older", "qv2fix.2.0.1199.whelk.list", "qv2fix.2.0.1208.whelk.list",
       "https://cdn.example/qv2/2.0.1208", true, true, "https://cdn.example/qv2/2.0.1199"},
      {"ten builds older", "qv2fix.2.0.1198.whelk.list", "qv2fix.2.0.1208.whelk.list",
       "https://cdn.example/qv2/2.0.1208", true, false, "https://cdn.example/qv2/2.0.1208"},
      {"older list gone", "qv2fix.2.0.1200.whelk.list", "qv2fix.2.0.1208.whelk.list",
       "https://cdn.example/qv2/2.0.1208", false, false, "https://cdn.example/qv2/2.0.1208"},
      {"same version", "qv2fix.2.0.1208.whelk.list", "qv2fix.2.0.1208.whelk.list",
       "https://cdn.example/qv2/2.0.1208", true, false, "https://cdn.example/qv2/2.0.1208"},
      {"not three numbers", "qv2fix.2.0.1200.1.whelk.list", "qv2fix.2.0.1208.1.whelk.list",
       "https://cdn.example/qv2/2.0.1208.1", true, false, "https://cdn.example/qv2/2.0.1208.1"},
      {"version not in the content address", "qv2fix.2.0.1200.whelk.list",
       "qv2fix.2.0.1208.whelk.list", "https://cdn.example/qv2/latest", true, false,
       "https://cdn.example/qv2/latest"},
      {"version at the content address's start", "qv2fix.1.0.0.whelk.list",
       "qv2fix.1.0.5.whelk.list", "1.0.5", true, false, "1.0.5"},
      {"the version's text also inside the host", "qv2fix.0.0.0.whelk.list",
       "qv2fix.0.0.1.whelk.list", "https://127.0.0.1:8443/content/0.0.1", true, true,
       "https://127.0.0.1:8443/content/0.0.0"},
      {"the version's text only inside the host", "qv2fix.0.0.0.whelk.list",
       "qv2fix.0.0.1.whelk.list", "https://10.0.0.1/content/latest", true, false,
       "https://10.0.0.1/content/latest"},
      {"no bag version", "", "qv2fix.2.0.1208.whelk.list", "https://cdn.example/qv2/2.0.1208", true,
       false, "https://cdn.example/qv2/2.0.1208"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web_.bodies.clear();
    reporter_.outputs.clear();
    // Each list has one file with a name of its own, so the first entry of the command shows which
    // list was used.
    const std::string older = "<L><Exist><File name='old.dat' size='1' md5='o'/></Exist></L>";
    const std::string newer = "<L><Exist><File name='new.dat' size='2' md5='n'/></Exist></L>";
    PublishList("qv2fix.data", c.content, c.current, newer, base);
    // If the bag and the current list have the same name, publishing the older one would overwrite
    // the newest list under that address.
    if (c.older_published && !c.bag.empty() && c.bag != c.current)
      web_.bodies[base + "/" + c.bag] = older;
    // The planner decides from the value in the configuration, and a new start writes both
    // configuration and file. Both begin with the same name here so that the checks below can tell
    // "kept" from "replaced".
    config_.bag_version = c.bag;
    ferrow::SaveBagVersion(4, c.bag, dir_.path());
    DownloadPlanner::Plan plan = Plan();
    Json command(cJSON_Parse(plan.command.c_str()));
    ASSERT_TRUE(command) << plan.command;
    // In the first case the content address ends in a slash and the expected one does not, since
    // everything from the version onward is replaced.
    EXPECT_STREQ(c.rooturl.c_str(), cJSON_GetObjectItem(command.get(), "rooturl")->valuestring);
    cJSON* file = cJSON_GetArrayItem(cJSON_GetObjectItem(command.get(), "downfile"), 0);
    EXPECT_STREQ(c.resumes ? "old.dat" : "new.dat",
                 cJSON_GetObjectItem(file, "filepath")->valuestring);
    // A resume keeps the bag version; anything else starts the newest list.
    EXPECT_EQ(c.resumes ? c.bag : c.current, ferrow::LoadBagVersion(4, dir_.path()));
    EXPECT_EQ(c.resumes ? c.bag : c.current, config_.bag_version);
    // One report is expected even when an older list was tried first, because the version is sent
    // after the choice has been made.
    ASSERT_EQ(1u, reporter_.outputs.size());
    EXPECT_EQ(ferrow::VersionOfListName(c.resumes ? c.bag : c.current),
              reporter_.outputs[0].second);
  }
}

// The root address is the fixture's content root, as there is no version list for this kind.
// Nothing needs to be reset in the directory between cases, since the one flag file applies to all
// of them.
TEST_F(DownloadPlannerTest, MiniPackage) {
  config_.kind = 5;
  Flag("cdn.flag");  // the mini-package form has no "pcdn"
  const std::string url = "https://update.example/game_notice/minipkg_version";
  // In the first case the 2.0.3 line has the wrong file name and the 2.0.4 line has four fields,
  // so 2.0.2 is the last suitable line. Its extra spaces do not produce empty fields. In the last
  // case the size is one field, because it contains no space, and is refused as a number.
  struct Case {
    const char* name;
    std::string text;
    std::string downfile;  // "" when nothing is issued
    const char* version;
  } cases[] = {
      {"last candidate wins",
       "2.0.1 qvmini-2.0.1.7z 100 aa x\r\n\r\n  2.0.2   qvmini-2.0.2.7z 200 bb x  \nbroken line\n"
       "2.0.3 other-2.0.3.7z 300 cc x\n2.0.4 qvmini-2.0.4.7z 400 dd\n",
       R"([{"targeturl":"qvmini-2.0.2.7z","filepath":"qvmini-2.0.2.7z","size":200,"hash":"bb"}])",
       "2.0.2"},
      {"no candidate", "2.0.1 qvmini-2.0.1.zip 100 aa x\n", "", ""},
      {"empty", "", "", ""},
      {"size not a number", "2.0.1 qvmini-2.0.1.7z 1,\"x\":2 aa x\n", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    web_.bodies = {{url, c.text}};
    reporter_.outputs.clear();
    testing::internal::CaptureStderr();
    DownloadPlanner::Plan plan = Plan();
    testing::internal::GetCapturedStderr();
    if (c.downfile.empty()) {
      EXPECT_EQ("", plan.command);
      EXPECT_EQ(0, plan.count);
      // The version is reported after the command has been built, so a text without a usable line
      // leaves no report behind.
      EXPECT_TRUE(reporter_.outputs.empty());
      EXPECT_NE(std::string::npos, plan.failure.find(url)) << plan.failure;
      // The text did arrive and was merely unusable, so waiting is not offered as a remedy.
      EXPECT_FALSE(plan.transient);
      continue;
    }
    EXPECT_EQ(1, plan.count);
    // The empty pcdn argument expects no such key at all, although "cdn.flag" exists and would
    // give 0 for a list kind.
    ExpectSameJson(ExpectedCommand("\"/games/ardune\"", "https://cdn.example/content", "true",
                                   "true", "", c.downfile),
                   plan.command);
    ASSERT_EQ(1u, reporter_.outputs.size());
    EXPECT_EQ(std::make_pair(3, std::string(c.version)), reporter_.outputs[0]);
  }
}

// Covers no slash on either side, a slash on both sides, and a slash inside the name, which must
// stay where it is.
TEST(DownloadPlannerJoinTest, OneSlashBetweenBaseAndName) {
  EXPECT_EQ("https://h/qv4fix.data", DownloadPlanner::JoinUrl("https://h", "qv4fix.data"));
  EXPECT_EQ("https://h/whelk/kaldorpatch1.tw2.data",
            DownloadPlanner::JoinUrl("https://h/whelk/", "/kaldorpatch1.tw2.data"));
  EXPECT_EQ("https://h/a/b", DownloadPlanner::JoinUrl("https://h", "a/b"));
}

}  // namespace
