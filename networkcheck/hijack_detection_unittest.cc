/*
 * Pins the content test and the risk judgements with tables in which a row holds one input and its
 * expected outcome. The content cases sit at the size limits, on keyword case and on the order of
 * the rules. The judgement cases fill a UrlCheckResult by hand and leave out the transparent test,
 * so the other judgements show up without its flag. No network access is involved.
 */
#include "networkcheck/hijack_detection.h"

#include <gtest/gtest.h>

#include <string>

namespace networkcheck {
namespace {

// The URLs select the rules: one each for the patch list, the patch file and the maker's site, and
// one that matches no pattern and falls to the generic test.
const std::string kList = "https://h/pl/kaldorpatch_list9.txt";
const std::string kPatch = "http://h/kaldorpatch2.0.1442.tw2";
// The capital A checks that the URL is lowered before it is compared with "ardune.example".
const std::string kSite = "https://www.Ardune.example/news";
const std::string kOther = "https://h/other.txt";
// 60 bytes clear the patch list's minimum of 50, and the text holds no keyword. Cases that append
// a keyword to it therefore fail for that keyword and not for size.
const std::string kGoodList(60, 'v');

// Limits are tested from both sides: 10 bytes pass as a patch file and 9 do not, and 500001 bytes
// are one too many for a list. The 20-byte body under a URL with both patterns proves the rule
// order, since the patch file rule would accept it. The zero bytes are built with an explicit
// length of 11; without it the string would end at the first of them and be empty.
TEST(ValidateContentTest, RulesByUrl) {
  struct Case {
    std::string body;
    std::string url;
    bool pass;
  } cases[] = {
      {kGoodList, kList, true},
      {"", kList, false},
      {std::string(40, 'v'), kList, false},  // below the patch list's minimum
      {kGoodList + "Access Denied", kList, false},
      {kGoodList + "<iframe src=x>", kList, false},
      {kGoodList + "access denied", kList, true},  // keywords are case-sensitive
      {std::string(500001, 'v'), kList, false},
      {"0123456789", kPatch, true},
      {"012345678", kPatch, false},
      {"PK<!DOCTYPE html>....", kPatch, false},
      // The list rule comes first even when the path also names the patch.
      {std::string(20, 'v'), "https://h/kaldorpatch_list/kaldorpatch2.0", false},
      {"x", kSite, true},  // the maker's site: any non-empty page
      {"<p>blocked by your ISP</p>", kSite, false},
      {"ok", kOther, false},  // generic: at least 10 bytes
      {"0123456789", kOther, true},
      {"<html>Page Not Found</html>", kOther, true},
      {"<html>page not found</html>", kOther, false},
      {"服务器错误，请稍后再试", kOther, false},
      {std::string("\0\0\0\0\0\0\0\0\0\0\0", 11), kOther, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ValidateContent(c.body, c.url, "ardune.example"), c.pass) << c.url << " " << c.body;
}

// An empty pattern is found in any string. Without the guard in ValidateContent the site rule
// would claim this URL, and its minimum of 1 byte would let the two bytes of "ok" pass.
TEST(ValidateContentTest, EmptyMakerDomainMatchesNoUrl) {
  // With the site rule ignored, the generic test applies: "ok" is too short.
  EXPECT_FALSE(ValidateContent("ok", kOther, ""));
}

// The row with "tiny" fails twice, 4 bytes being below 50 and 206 not being 200, and so fixes the
// order of the reasons and the "; " between them. The 203 row shows that a good body does not
// excuse the status.
TEST(TransparentHijackTest, Reasons) {
  struct Case {
    std::string body;
    int status;
    bool hijack;
    std::string reason;
  } cases[] = {
      {kGoodList, 200, false, ""},
      {std::string(40, 'v'), 200, true, "Content validation failed - unexpected keywords or size"},
      {kGoodList, 203, true, "Suspicious HTTP status code: 203"},
      {"tiny", 206, true,
       "Content validation failed - unexpected keywords or size; Suspicious HTTP status code: 206"},
  };
  for (const Case& c : cases) {
    // Reasons are appended to what is already there, so a result shared between rows would carry
    // text over from the row before.
    UrlCheckResult result;
    result.url = kList;
    result.success = true;
    result.http_status = c.status;
    ApplyTransparentHijackTest(c.body, "ardune.example", &result);
    EXPECT_EQ(result.transparent_hijack, c.hijack) << c.status;
    EXPECT_EQ(result.transparent_hijack_reason, c.reason);
  }
}

// Two rows carry certificate errors in the wording of different network stacks, and both must be
// recognised by "SSL" alone. The redirect row is a risk for the report but not for the printed
// text, because the transparent flag is unset here; the intact 404 is the reverse.
TEST(JudgementsTest, Table) {
  struct Case {
    const char* name;
    std::string url;
    bool success;
    int status;
    std::string error;
    std::vector<std::string> dns;
    // The columns follow the order of the checks in the loop below; swapped values would still
    // compile, as all are bool.
    bool ssl, redirect, dns_inconsistent, report_risk, text_risk;
  } cases[] = {
      {"https ok", "https://h/a", true, 200, "", {"1.2.3.4"}, false, false, false, false, false},
      {"libcurl ssl",
       "https://h/a",
       false,
       0,
       "[Enhanced Check] SSL证书验证失败",
       {},
       true,
       false,
       false,
       true,
       true},
      {"second stack ssl",
       "https://h/a",
       false,
       0,
       "InternetOpenUrl 失败，错误码: 12038 (SSL证书名称无效)",
       {},
       true,
       false,
       false,
       true,
       true},
      // Over http the SSL text cannot be an SSL hijack, but the printed block
      // still calls it a risk.
      {"http ssl text", "http://h/a", false, 0, "SSL", {}, false, false, false, false, true},
      {"http refused",
       "http://h/a",
       false,
       0,
       "[Enhanced Check] 无法连接到服务器",
       {},
       false,
       false,
       false,
       false,
       false},
      {"redirect", "http://h/a", true, 302, "", {}, false, true, false, true, false},
      {"intact 404", "http://h/a", true, 404, "", {}, false, false, false, false, true},
      {"two answers",
       "http://h/a",
       true,
       200,
       "",
       {"1.2.3.4", "5.6.7.8"},
       false,
       false,
       true,
       true,
       true},
  };
  for (const Case& c : cases) {
    UrlCheckResult r;
    r.url = c.url;
    r.success = c.success;
    r.http_status = c.status;
    r.error_message = c.error;
    r.alternate_dns_results = c.dns;
    EXPECT_EQ(IsSslHijack(r), c.ssl) << c.name;
    EXPECT_EQ(IsRedirectHijack(r), c.redirect) << c.name;
    EXPECT_EQ(IsDnsInconsistent(r), c.dns_inconsistent) << c.name;
    EXPECT_EQ(IsOverallRiskForReport(r), c.report_risk) << c.name;
    EXPECT_EQ(IsOverallRiskForText(r), c.text_risk) << c.name;
  }
}

// Walks one result through zero, one and two answers. With a single answer its source is known but
// not mentioned; sources appear once the answers differ.
TEST(JudgementsTest, DnsAnalysisDetails) {
  UrlCheckResult r;
  EXPECT_EQ(DnsAnalysisDetails(r), "No DNS resolution results available");
  r.alternate_dns_results = {"127.0.0.1"};
  r.alternate_dns_sources = {"System"};
  EXPECT_EQ(DnsAnalysisDetails(r), "All DNS servers returned consistent results");
  // Both vectors grow together because answer and source are matched by index.
  r.alternate_dns_results.push_back("127.0.0.2");
  r.alternate_dns_sources.push_back("127.0.0.1:5353");
  EXPECT_EQ(DnsAnalysisDetails(r),
            "DNS servers returned different results: 127.0.0.1 (System); 127.0.0.2 "
            "(127.0.0.1:5353)");
}

}  // namespace
}  // namespace networkcheck
