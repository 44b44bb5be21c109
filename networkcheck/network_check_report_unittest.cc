// The report's three forms: the JSON report, the printed URL blocks and the
// log file; and the command line.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>

#include "networkcheck/check_runner.h"
#include "networkcheck/network_check_run.h"
#include "networkcheck/output_buffer.h"
#include "networkcheck/report_json.h"
#include "networkcheck/url_block_printer.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace networkcheck {
namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// Returns the keys in document order, so comparing with a literal vector catches missing, extra
// and reordered keys alike. Pass objects only: array elements have a null `string`, which cannot
// initialize a std::string. A null object gives an empty list.
std::vector<std::string> Keys(const cJSON* object) {
  std::vector<std::string> keys;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, object) keys.push_back(item->string);
  return keys;
}

// The https URL, the letters "SSL" in the error and success left at its default together make this
// an SSL hijack. With no address and no DNS answers it also exercises the optional parts of the
// output.
UrlCheckResult SslFailure() {
  UrlCheckResult r;
  r.url = "https://h/pl/kaldorpatch_list9.txt";
  r.error_message = "[Enhanced Check] SSL证书验证失败";
  return r;
}

// A result that raises no judgement: status 200, plain http and a single DNS answer. The source
// vector matches the answers index by index.
UrlCheckResult Success() {
  UrlCheckResult r;
  r.url = "http://h/pl/kaldorpatch_list9.txt";
  r.resolved_ip = "127.0.0.1";
  r.success = true;
  r.http_status = 200;
  r.data_size = 60;
  r.content_md5 = "00112233445566778899aabbccddeeff";
  r.alternate_dns_results = {"127.0.0.1"};
  r.alternate_dns_sources = {"System"};
  return r;
}

// One failed and one good URL in the same report show which keys depend on the data and which do
// not.
TEST(ReportJsonTest, KeyOrderAndOptionalKeys) {
  NetworkCheckResult result;
  result.url_results = {SslFailure(), Success()};
  result.has_network_issue = true;
  // The smart pointer frees the whole tree at the end of the test. The cJSON pointers fetched
  // below are borrowed from it and must not be deleted.
  JsonPtr root(cJSON_Parse(BuildReportJson(result, {{"AA:BB:CC:DD:EE:FF", "10.0.0.2", "eth0"}},
                                           1700000000, false)
                               .c_str()),
               &cJSON_Delete);
  // Stops here if the report is not valid JSON, since the lookups below need a tree.
  ASSERT_TRUE(root);
  EXPECT_EQ(Keys(root.get()),
            (std::vector<std::string>{"type", "source", "project", "timestamp", "proxy_info",
                                      "firewall_info", "url_results", "summary",
                                      "local_network_adapters"}));
  // Read through valuedouble because cJSON's valueint is an int and cannot hold later timestamps.
  const cJSON* timestamp = cJSON_GetObjectItem(root.get(), "timestamp");
  EXPECT_EQ(timestamp->valuedouble, 1700000000);

  // No relevant rules: no key for them; the game's rules are always there.
  std::vector<std::string> firewall = Keys(cJSON_GetObjectItem(root.get(), "firewall_info"));
  EXPECT_EQ(std::count(firewall.begin(), firewall.end(), "relevant_rules"), 0);
  EXPECT_EQ(firewall[firewall.size() - 2], "qvgame_rules");

  // Results keep their input order: index 0 is the SSL failure and index 1 the success.
  const cJSON* urls = cJSON_GetObjectItem(root.get(), "url_results");
  const cJSON* failed = cJSON_GetArrayItem(urls, 0);
  // The failed result has no DNS answers, so its entry has no alternate_dns_results key. The good
  // one is checked for that key further down.
  EXPECT_EQ(Keys(failed),
            (std::vector<std::string>{"url", "resolved_ip", "success", "http_status_code",
                                      "response_time_ms", "data_size_bytes", "error_message",
                                      "hijack_detection"}));
  const cJSON* hijack = cJSON_GetObjectItem(failed, "hijack_detection");
  EXPECT_EQ(Keys(hijack),
            (std::vector<std::string>{
                "transparent_hijack_detected", "transparent_hijack_reason", "content_md5",
                "dns_inconsistency_detected", "dns_analysis_details", "ssl_hijack_detected",
                "is_https_protocol", "http_redirect_hijack_detected", "overall_hijack_risk"}));
  // The SSL judgement is the only one that applies to this result, and it is enough to raise the
  // overall risk.
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(hijack, "ssl_hijack_detected")));
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(hijack, "overall_hijack_risk")));
  EXPECT_STREQ(cJSON_GetObjectItem(hijack, "dns_analysis_details")->valuestring,
               "No DNS resolution results available");
  const cJSON* ok = cJSON_GetArrayItem(urls, 1);
  EXPECT_TRUE(cJSON_GetObjectItem(ok, "alternate_dns_results"));
  // Success() does fill in a source, so the key is not missing for want of data.
  EXPECT_FALSE(cJSON_GetObjectItem(ok, "alternate_dns_sources"));

  // One of the two results fails and the same one is the SSL hijack, so these counts are all 1.
  const cJSON* summary = cJSON_GetObjectItem(root.get(), "summary");
  EXPECT_EQ(cJSON_GetObjectItem(summary, "failed_urls")->valueint, 1);
  const cJSON* counts = cJSON_GetObjectItem(summary, "hijack_detection_summary");
  EXPECT_EQ(cJSON_GetObjectItem(counts, "ssl_hijack_detected")->valueint, 1);
  EXPECT_EQ(cJSON_GetObjectItem(counts, "overall_risk_detected")->valueint, 1);
  EXPECT_TRUE(cJSON_IsTrue(cJSON_GetObjectItem(counts, "any_hijack_detected")));
  const cJSON* adapter =
      cJSON_GetArrayItem(cJSON_GetObjectItem(root.get(), "local_network_adapters"), 0);
  // The adapter was given by position as MAC, address and name; its keys come out in that order.
  EXPECT_EQ(Keys(adapter), (std::vector<std::string>{"mac_address", "ip_address", "adapter_name"}));
}

// Compares the whole output byte for byte, with CRLF line ends, so any change of wording or
// spacing shows up. The return value is the number of failed URLs. The failed block has no address
// line because resolved_ip is empty, and its transparent and HTTP checks are reported as
// impossible.
TEST(UrlBlockTest, FailedAndSuccessfulBlocks) {
  OutputBuffer out;
  EXPECT_EQ(AppendUrlBlocks({SslFailure(), Success()}, false, &out), 1);
  EXPECT_EQ(out.text(),
            "  URL: https://h/pl/kaldorpatch_list9.txt\r\n"
            "    Status: FAILED\r\n"
            "    HTTP状态码: 0\r\n"
            "    响应时间: 0 ms\r\n"
            "    数据大小: 0 bytes\r\n"
            "  [劫持检测结果]\r\n"
            "    DNS解析结果: 解析失败\r\n"
            "    透明劫持检测: 无法检测 (连接失败)\r\n"
            "    SSL/TLS劫持检测: ⚠️ 疑似SSL/TLS劫持 (证书验证失败)\r\n"
            "    HTTP劫持检测: 无法检测 (连接失败)\r\n"
            "    🚨 综合风险评估: 检测到真实的网络劫持威胁\r\n"
            "    错误信息: [Enhanced Check] SSL证书验证失败\r\n"
            "\r\n"
            "  URL: http://h/pl/kaldorpatch_list9.txt\r\n"
            "    解析IP: 127.0.0.1\r\n"
            "    Status: SUCCESS\r\n"
            "    HTTP状态码: 200\r\n"
            "    响应时间: 0 ms\r\n"
            "    数据大小: 60 bytes\r\n"
            "  [劫持检测结果]\r\n"
            "    DNS解析结果: 127.0.0.1\r\n"
            "    备用DNS解析结果:\r\n"
            "      127.0.0.1\r\n"
            "    ✅ DNS解析一致性: 所有DNS服务器返回相同结果\r\n"
            "    透明劫持检测: 正常\r\n"
            "    内容指纹: 00112233445566778899aabbccddeeff\r\n"
            "    SSL/TLS劫持检测: 跳过 (非HTTPS协议)\r\n"
            "    HTTP劫持检测: 正常\r\n"
            "    ✅ 综合风险评估: 连接安全正常\r\n"
            "\r\n");
}

// Adds a second answer to an otherwise good result, so the risk line can come from DNS alone.
// Unlike the test above it passes true, and the answer is printed with its source in brackets.
TEST(UrlBlockTest, InconsistentDnsIsNotCalledConsistent) {
  UrlCheckResult r = Success();
  r.alternate_dns_results.push_back("127.0.0.2");
  r.alternate_dns_sources.push_back("127.0.0.1:5353");
  OutputBuffer out;
  AppendUrlBlocks({r}, true, &out);
  EXPECT_NE(out.text().find("      127.0.0.2 (127.0.0.1:5353)\r\n"), std::string::npos);
  EXPECT_NE(out.text().find("⚠️ DNS解析一致性"), std::string::npos);
  // The reassuring sentence must be absent, not merely joined by the warning.
  EXPECT_EQ(out.text().find("所有DNS服务器返回相同结果"), std::string::npos);
  EXPECT_NE(out.text().find("🚨 综合风险评估"), std::string::npos);
}

// The file starts with the three bytes of the UTF-8 byte order mark, and a call without text
// writes an empty line.
TEST(OutputBufferTest, LogHasByteOrderMarkAndCrLf) {
  qv_test::ScopedTempDir dir;
  OutputBuffer out;
  out.AppendLine("[总体结论]");
  out.AppendLine();
  ASSERT_TRUE(out.Flush(dir.path() / "network_check.log"));
  EXPECT_EQ(qv_test::ReadTestFile(dir.path() / "network_check.log"),
            "\xEF\xBB\xBF[总体结论]\r\n\r\n");
  // A missing directory is not created; Flush reports the failure through its return value.
  EXPECT_FALSE(out.Flush(dir.path() / "missing" / "network_check.log"));
}

// The popup switches override one another and the last one wins, so the two mixed rows end
// differently. In the final row the wrong case, the unknown switch and the single dash are all
// ignored, which leaves the defaults of popup on and full off.
TEST(ArgumentsTest, Table) {
  struct Case {
    std::vector<std::string> args;
    bool popup;
    bool full;
  } cases[] = {
      {{}, true, false},
      {{"--no-popup"}, false, false},
      {{"-np", "--popup"}, true, false},
      {{"--popup", "-np", "--full"}, false, true},
      {{"--NO-POPUP", "--unknown", "-full"}, true, false},  // exact matches only
  };
  for (const Case& c : cases) {
    NetworkCheckOptions options = ParseNetworkCheckArguments(c.args);
    EXPECT_EQ(options.popup, c.popup);
    EXPECT_EQ(options.full, c.full);
  }
}

// Covers the three outcomes of a second attempt. A failure with a message is joined to the first
// message, behind " | " and a tag for the second stack, so both diagnoses survive.
TEST(SecondChanceTest, SuccessReplacesFailureAppends) {
  UrlCheckResult first = SslFailure();
  UrlCheckResult second;
  second.error_message = "InternetOpenUrl 失败，错误码: 12045 (SSL证书颁发机构无效)";
  MergeSecondChance(second, &first);
  EXPECT_EQ(first.error_message,
            "[Enhanced Check] SSL证书验证失败 | [WinINet] InternetOpenUrl 失败，错误码: 12045 "
            "(SSL证书颁发机构无效)");
  // A second failure without a message must add nothing, not even the separator.
  UrlCheckResult unchanged = SslFailure();
  MergeSecondChance(UrlCheckResult(), &unchanged);
  EXPECT_EQ(unchanged.error_message, SslFailure().error_message);
  // A success replaces the whole result, as the URL shows: it changes from the https one to the
  // http one. This step overwrites the object, so it has to follow the check that it was
  // unchanged.
  MergeSecondChance(Success(), &unchanged);
  EXPECT_TRUE(unchanged.success);
  EXPECT_EQ(unchanged.url, Success().url);
}

}  // namespace
}  // namespace networkcheck
