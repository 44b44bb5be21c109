/*
 * Turns probe results into blocks of text lines in an output buffer. AppendUrlBlocks writes one
 * block per result through AppendBlock, in the order given, and counts the failures. Each block
 * states the facts of the fetch first and then a series of verdicts. A verdict comes from an
 * if/else chain in which the first match wins, so the order of the branches matters.
 */
#include "networkcheck/url_block_printer.h"

#include <string>

#include "networkcheck/hijack_detection.h"

namespace networkcheck {

namespace {

void AppendBlock(const UrlCheckResult& r, bool with_dns_sources, OutputBuffer* out) {
  const std::string status = std::to_string(r.http_status);
  out->AppendLine("  URL: " + r.url);
  if (!r.resolved_ip.empty())
    out->AppendLine("    解析IP: " + r.resolved_ip);
  out->AppendLine(std::string("    Status: ") + (r.success ? "SUCCESS" : "FAILED"));
  out->AppendLine("    HTTP状态码: " + status);
  out->AppendLine("    响应时间: " + std::to_string(r.response_time_ms) + " ms");
  out->AppendLine("    数据大小: " + std::to_string(r.data_size) + " bytes");

  out->AppendLine("  [劫持检测结果]");
  out->AppendLine("    DNS解析结果: " + (r.resolved_ip.empty() ? "解析失败" : r.resolved_ip));
  if (!r.alternate_dns_results.empty()) {
    out->AppendLine("    备用DNS解析结果:");
    // The sources run parallel to the answers by index; an answer beyond the end of the sources is
    // printed without a name.
    for (size_t i = 0; i < r.alternate_dns_results.size(); ++i) {
      std::string line = "      " + r.alternate_dns_results[i];
      if (with_dns_sources && i < r.alternate_dns_sources.size())
        line += " (" + r.alternate_dns_sources[i] + ")";
      out->AppendLine(line);
    }
    out->AppendLine(IsDnsInconsistent(r)
                        ? "    ⚠️ DNS解析一致性: 不同DNS服务器返回了不同结果"
                        : "    ✅ DNS解析一致性: 所有DNS服务器返回相同结果");
  }

  if (!r.success) {
    out->AppendLine("    透明劫持检测: 无法检测 (连接失败)");
  } else if (!r.transparent_hijack) {
    out->AppendLine("    透明劫持检测: 正常");
  } else {
    out->AppendLine("    透明劫持检测: ⚠️ 疑似透明劫持");
    if (!r.transparent_hijack_reason.empty())
      out->AppendLine("    透明劫持原因: " + r.transparent_hijack_reason);
  }
  if (r.success && !r.content_md5.empty())
    out->AppendLine("    内容指纹: " + r.content_md5);

  // The certificate suffixes written by system_stack_prober.cc, such as "(SSL证书日期无效)", contain
  // "SSL"; this tells a failed certificate check from other connection failures.
  const bool ssl_message = r.error_message.find("SSL") != std::string::npos;
  if (!IsHttps(r))
    out->AppendLine("    SSL/TLS劫持检测: 跳过 (非HTTPS协议)");
  else if (r.success && r.http_status >= 200 && r.http_status <= 299)
    out->AppendLine("    SSL/TLS劫持检测: 正常 (证书验证通过)");
  else if (!r.success && ssl_message)
    out->AppendLine("    SSL/TLS劫持检测: ⚠️ 疑似SSL/TLS劫持 (证书验证失败)");
  else if (!r.success)
    out->AppendLine("    SSL/TLS劫持检测: 无法检测 (连接失败)");

  // Only 200 is normal here: a successful 206 is printed as an odd status, while 300 to 399
  // reaches the last branch as a suspected redirect.
  if (!r.success)
    out->AppendLine("    HTTP劫持检测: 无法检测 (连接失败)");
  else if (r.http_status == 200)
    out->AppendLine("    HTTP劫持检测: 正常");
  else if (r.http_status < 300 || r.http_status > 399)
    out->AppendLine("    HTTP劫持检测: ⚠️ 异常状态码: " + status);
  else
    out->AppendLine("    HTTP劫持检测: ⚠️ 疑似HTTP重定向劫持 (状态码: " + status +
                    ")");

  // Asked before r.success, so a failed fetch that counts as a risk shows the risk and not the
  // inconclusive line.
  if (IsOverallRiskForText(r))
    out->AppendLine("    🚨 综合风险评估: 检测到真实的网络劫持威胁");
  else if (!r.success)
    out->AppendLine("    ❓ 综合风险评估: 连接失败，无法完成风险评估");
  else
    out->AppendLine("    ✅ 综合风险评估: 连接安全正常");

  if (!r.success && !r.error_message.empty())
    out->AppendLine("    错误信息: " + r.error_message);
  out->AppendLine();
}

}  // namespace

int AppendUrlBlocks(const std::vector<UrlCheckResult>& results,
                    bool with_dns_sources,
                    OutputBuffer* out) {
  int failed = 0;
  for (const UrlCheckResult& result : results) {
    AppendBlock(result, with_dns_sources, out);
    // The negated flag adds 1 for a failure and 0 for a success.
    failed += !result.success;
  }
  return failed;
}

}  // namespace networkcheck
