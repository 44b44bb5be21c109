/*
 * Decides whether a fetched body is what its URL should serve, and turns the recorded facts of a
 * probe into risk judgements and a DNS sentence. ValidateContent picks one rule by URL;
 * ApplyTransparentHijackTest stores its verdict and reason in the UrlCheckResult. The judgement
 * functions then read that result without changing it, so the transparent test has to run before
 * an overall risk is asked for. No state is kept between calls.
 */
#include "networkcheck/hijack_detection.h"

#include <cstdint>
#include <initializer_list>
#include <limits>

#include "base/strings/string_util.h"

namespace networkcheck {

namespace {

// Both size limits are inclusive. The keyword list does not own its array, which lives as long as
// the rule object it initializes. That holds for the namespace-scope constants below; a copy of a
// rule must not outlive its original.
struct ContentRule {
  std::string_view url_pattern;
  uint32_t min_size;
  uint32_t max_size;
  std::initializer_list<std::string_view> forbidden;
};

// Lets PassesRule make the same upper-bound comparison for a rule that has no practical limit.
constexpr uint32_t kNoLimit = std::numeric_limits<uint32_t>::max();

// A body of 40 bytes fails here on size alone, while one of 60 bytes goes on to the keyword
// search.
const ContentRule kPatchListRule = {
    "kaldorpatch_list",
    50,
    500000,
    {"<script>alert(", "<iframe src=", "404 Not Found", "Error 403", "Access Denied"}};
const ContentRule kPatchFileRule = {
    "kaldorpatch2.0",
    10,
    100000000,
    {"<html><head>", "<script>", "<!DOCTYPE html>", "404 Not Found"}};
// The pattern of the maker's site rule is the deployment's domain name.
const ContentRule kMakerSiteRule = {
    "",
    1,
    kNoLimit,
    {"<script>alert(", "document.write(", "eval(atob(", "404 Not Found", "blocked by"}};

// Applied to URLs that no rule claims. Since case counts, "page not found" is caught and "Page Not
// Found" is not.
constexpr std::string_view kGenericForbidden[] = {
    "<script>alert(", "<iframe",        "document.cookie", "eval(",
    "setTimeout(",    "setInterval(",   "error 404",       "not found",
    "access denied",  "page not found", "服务器错误",      "网络错误"};

constexpr size_t kGenericMinSize = 10;

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// The cheap size test comes first and spares a search through a body that fails anyway.
bool PassesRule(std::string_view body, const ContentRule& rule) {
  if (body.size() < rule.min_size || body.size() > rule.max_size)
    return false;
  for (std::string_view keyword : rule.forbidden) {
    if (Contains(body, keyword))
      return false;
  }
  return true;
}

void AppendReason(std::string* reason, std::string_view text) {
  if (!reason->empty())
    *reason += "; ";
  *reason += text;
}

}  // namespace

// The first rule that matches the URL gives the final verdict; later rules and the generic test
// are not consulted after it. The order of the rule list therefore matters when a URL contains
// more than one pattern.
bool ValidateContent(std::string_view body, std::string_view url, std::string_view maker_domain) {
  if (body.empty())
    return false;
  // Both sides are lowered so that a domain configured in mixed case still matches. The lowered
  // domain needs a named string because `pattern` below may be a view into it.
  const std::string lower_url = base::ToLowerASCII(url);
  const std::string lower_domain = base::ToLowerASCII(maker_domain);
  for (const ContentRule* rule : {&kPatchListRule, &kPatchFileRule, &kMakerSiteRule}) {
    // The site rule's pattern is known only at run time, so the rule is recognised by its address
    // and the domain is put in place of its empty pattern.
    std::string_view pattern = rule == &kMakerSiteRule ? lower_domain : rule->url_pattern;
    // An unset domain must not make every URL a page of the maker's site.
    if (!pattern.empty() && Contains(lower_url, pattern))
      return PassesRule(body, *rule);
  }
  for (std::string_view keyword : kGenericForbidden) {
    if (Contains(body, keyword))
      return false;
  }
  return body.size() >= kGenericMinSize;
}

// Reads the URL and status from `result`, so both must be filled in before the call. The two
// checks are independent and one page can collect both reasons. The flag is set here but not
// cleared, so start from a fresh result.
void ApplyTransparentHijackTest(std::string_view body,
                                std::string_view maker_domain,
                                UrlCheckResult* result) {
  if (!ValidateContent(body, result->url, maker_domain)) {
    result->transparent_hijack = true;
    AppendReason(&result->transparent_hijack_reason,
                 "Content validation failed - unexpected keywords or size");
  }
  if (result->http_status != 200) {
    result->transparent_hijack = true;
    AppendReason(&result->transparent_hijack_reason,
                 "Suspicious HTTP status code: " + std::to_string(result->http_status));
  }
}

bool IsHttps(const UrlCheckResult& result) {
  return result.url.rfind("https://", 0) == 0;
}

// The certificate failure is recognised by the letters "SSL" in the error text. Rewording a
// prober's messages can therefore change this verdict.
bool IsSslHijack(const UrlCheckResult& result) {
  return IsHttps(result) && !result.success && Contains(result.error_message, "SSL");
}

bool IsRedirectHijack(const UrlCheckResult& result) {
  return result.success && result.http_status >= 300 && result.http_status <= 399;
}

bool IsDnsInconsistent(const UrlCheckResult& result) {
  // The list holds distinct answers only.
  return result.alternate_dns_results.size() >= 2;
}

bool IsOverallRiskForReport(const UrlCheckResult& result) {
  return result.transparent_hijack || IsRedirectHijack(result) || IsSslHijack(result) ||
         IsDnsInconsistent(result);
}

// Compared with the report's risk, an SSL error counts over plain http too, and a redirect status
// counts only if the transparent test has already set its flag.
bool IsOverallRiskForText(const UrlCheckResult& result) {
  return result.transparent_hijack || IsDnsInconsistent(result) ||
         (!result.success && Contains(result.error_message, "SSL")) ||
         (result.success && (result.http_status == 404 || result.http_status == 403));
}

std::string DnsAnalysisDetails(const UrlCheckResult& result) {
  if (result.alternate_dns_results.empty())
    return "No DNS resolution results available";
  if (!IsDnsInconsistent(result))
    return "All DNS servers returned consistent results";
  std::string details = "DNS servers returned different results:";
  // Answers and sources are paired by index. The source list may be shorter or hold empty names;
  // such an answer is printed without brackets.
  for (size_t i = 0; i < result.alternate_dns_results.size(); ++i) {
    details += (i ? "; " : " ") + result.alternate_dns_results[i];
    if (i < result.alternate_dns_sources.size() && !result.alternate_dns_sources[i].empty())
      details += " (" + result.alternate_dns_sources[i] + ")";
  }
  return details;
}

}  // namespace networkcheck
