/*
 * Carries out one network check from start to finish and words the report that goes with it.
 * RunNetworkCheck collects adapters, runs the first prober, and passes the facts to the Append
 * functions, which add their sections to one OutputBuffer. The result is then uploaded, and if it
 * shows a network issue a second prober runs and its result is printed and uploaded too. The log
 * is written after that so it holds the upload outcomes, and the closing box comes last because it
 * may point the user to the log.
 */
#include "networkcheck/network_check_run.h"

#include <optional>

#include "base/program_usage.h"
#include "base/strings/utf_string_conversions.h"
#include "networkcheck/adapter_list.h"
#include "networkcheck/check_runner.h"
#include "networkcheck/output_buffer.h"
#include "networkcheck/report_uploader.h"
#include "networkcheck/url_block_printer.h"
#include "platform/deployment.h"
#include "system/message_box.h"

namespace networkcheck {

namespace {

// Both probers get the same limit, so their results can be compared; uploads are given longer.
constexpr int kProbeTimeoutSeconds = 1;
constexpr int kUploadTimeoutSeconds = 10;

// Returns a plain pointer. Callers wrap the label before it in std::string, because two char
// pointers cannot be added.
const char* YesNo(bool value) {
  return value ? "是" : "否";
}

// Report text is UTF-8 throughout, while the message box takes UTF-16; the conversion happens here
// alone.
void ShowBox(const std::string& caption, const std::string& text, MessageBoxIcon icon) {
  ShowMessageBox(
      {nullptr, base::UTF8ToUTF16(caption), base::UTF8ToUTF16(text), MessageBoxButtons::kOk, icon});
}

// Adapters are numbered from 1, as in AdapterSummary, so the log and a screenshot of the closing
// box use the same numbers.
void AppendAdapters(const std::vector<AdapterInfo>& adapters, OutputBuffer* out) {
  out->AppendLine("[本机网络信息]");
  if (adapters.empty())
    out->AppendLine("  未检测到有效的网络适配器");
  for (size_t i = 0; i < adapters.size(); ++i) {
    out->AppendLine("  适配器 " + std::to_string(i + 1) + ": " + adapters[i].name);
    out->AppendLine("    MAC地址: " + adapters[i].mac);
    out->AppendLine("    IP地址:  " + adapters[i].ip);
  }
  out->AppendLine();
}

void AppendProxy(const ProxyInfo& proxy,
                 const std::vector<std::string>& sources,
                 OutputBuffer* out) {
  out->AppendLine("[代理检测]");
  out->AppendLine(std::string("  是否有代理: ") + YesNo(proxy.has_proxy));
  if (proxy.has_proxy) {
    out->AppendLine(std::string("  系统代理: ") + YesNo(proxy.is_system_proxy));
    out->AppendLine(std::string("  环境变量代理: ") + YesNo(proxy.is_env_proxy));
    if (!proxy.server.empty())
      out->AppendLine("  代理服务器: " + proxy.server);
  }
  // Sources are listed even when no proxy was found, so the log still shows where the answer came
  // from.
  for (const std::string& source : sources)
    out->AppendLine("  检测来源: " + source);
  out->AppendLine();
}

// Turns a default action into text: 0 is block, 1 is allow, and other values read as unknown
// instead of being forced into one of the two.
std::string ActionText(int32_t action) {
  switch (action) {
    case 0:
      return "阻止 ⚠";
    case 1:
      return "允许";
    default:
      return "未知";
  }
}

// One rule on one line. An enabled outbound block of 80 and 443 with no application reads
// "[出站][阻止] QVGame-Block 本地端口:* 远程端口:80,443". The disabled mark and the application appear only
// when they apply.
std::string RuleLine(const FirewallRuleInfo& rule) {
  std::string line = "[" + rule.direction + "][" + rule.action + "]";
  if (!rule.enabled)
    line += "[已禁用]";
  line += " " + rule.name;
  if (!rule.application.empty())
    line += " (" + rule.application + ")";
  return line + " 本地端口:" + rule.local_ports + " 远程端口:" + rule.remote_ports;
}

void AppendFirewall(const FirewallInfo& fw, const std::string& source, OutputBuffer* out) {
  out->AppendLine("[防火墙检测]");
  if (!source.empty())
    out->AppendLine("  检测来源: " + source);
  // The mask is a set of bits, 1 for domain, 2 for private and 4 for public, so several profiles
  // can be active: 5 lists domain and public. No bit set, as on Linux, prints the text for
  // unknown.
  std::string profiles;
  if (fw.current_profiles & 1)
    profiles += "域网络 ";
  if (fw.current_profiles & 2)
    profiles += "专用网络 ";
  if (fw.current_profiles & 4)
    profiles += "公用网络 ";
  out->AppendLine("  当前活跃配置文件: " + (profiles.empty() ? std::string("未知") : profiles));
  // The fields are filled by position, so the order of these rows' values must follow the
  // declarations. The labels are padded to line up.
  const struct {
    const char* prefix;
    bool enabled;
    int32_t outbound;
    bool block_inbound;
  } rows[] = {
      {"  域网络防火墙:   ", fw.domain_enabled, fw.domain_default_outbound,
       fw.domain_block_all_inbound},
      {"  专用网络防火墙: ", fw.private_enabled, fw.private_default_outbound,
       fw.private_block_all_inbound},
      {"  公用网络防火墙: ", fw.public_enabled, fw.public_default_outbound,
       fw.public_block_all_inbound},
  };
  for (const auto& row : rows) {
    // Unread facts are not shown as "disabled, blocking": that would be a
    // guess presented as a finding.
    if (!fw.readable) {
      out->AppendLine(std::string(row.prefix) + "未知");
      continue;
    }
    out->AppendLine(std::string(row.prefix) + (row.enabled ? "已启用" : "已禁用") +
                    " | 出站默认: " + ActionText(row.outbound) +
                    " | 阻断所有入站: " + YesNo(row.block_inbound));
  }
  // This section is left out when it would be empty, which is the case in normal mode, whereas the
  // section on the game's rules below is printed either way.
  if (!fw.relevant_rules.empty()) {
    out->AppendLine("  [出站规则 (与80/443相关)]");
    for (const FirewallRuleInfo& rule : fw.relevant_rules)
      out->AppendLine("    " + RuleLine(rule));
  }
  out->AppendLine("  [QVGame 防火墙规则]");
  if (fw.qvgame_rules.empty()) {
    out->AppendLine("    未找到 QVGame 相关的防火墙规则");
  } else {
    out->AppendLine("    规则总数: " + std::to_string(fw.total_count) +
                    " | 已启用: " + std::to_string(fw.enabled_count) +
                    " | 阻止规则: " + std::to_string(fw.blocked_count));
    // Depends on outbound blocks: an inbound one raises the blocked count above without causing
    // this warning.
    if (fw.has_blocking_rules)
      out->AppendLine(
          "    ⚠️ 警告: 发现阻止类型的出站规则，QVGame 连接可能受阻!");
    out->AppendLine("    --- 规则详情 ---");
    for (size_t i = 0; i < fw.qvgame_rules.size(); ++i) {
      const FirewallRuleInfo& rule = fw.qvgame_rules[i];
      std::string line = "    #" + std::to_string(i + 1) + " " + RuleLine(rule);
      // Compares display text, so these literals must equal what the firewall reader stores in
      // direction and action. Disabled rules and inbound blocks get no mark, as they do not stop
      // the game's outgoing connections.
      if (rule.enabled && rule.direction == "出站" && rule.action == "阻止")
        line += " ⚠️ 连接可能受阻!";
      out->AppendLine(line);
    }
  }
  out->AppendLine();
}

// Builds the adapter text for the message box, with CRLF line ends. Unlike AppendAdapters it
// returns a string, because the box text does not go into the log.
std::string AdapterSummary(const std::vector<AdapterInfo>& adapters) {
  if (adapters.empty())
    return "  未检测到有效的网络适配器\r\n";
  std::string summary;
  for (size_t i = 0; i < adapters.size(); ++i) {
    // An entry already ends in CRLF, so one more before the second and later entries gives a blank
    // line between adapters and none at the top.
    if (i)
      summary += "\r\n";
    summary += "适配器 " + std::to_string(i + 1) + ": " + adapters[i].name + "\r\n";
    summary += "  MAC地址: " + adapters[i].mac + "\r\n";
    summary += "  IP地址:  " + adapters[i].ip + "\r\n";
  }
  return summary;
}

// Only the failure text names the log file and asks for it to be sent; after a successful upload a
// screenshot is enough. Call it once the log has been written.
void ShowClosingBox(bool uploaded, const std::string& summary, const std::string& log_path) {
  if (uploaded) {
    ShowBox("网络检测上报成功",
            "检测结果已成功上报，感谢您的配合！\r\n\r\n本机网络信息：\r\n" + summary +
                "\r\n请截图本窗口内容发送给我们，以便进一步分析。",
            MessageBoxIcon::kInformation);
    return;
  }
  ShowBox("上报失败 - 请截图并提供日志",
          "检测结果上报失败，可能是网络连接异常。\r\n\r\n请您配合以下操作：\r\n"
          "  1. 截图本窗口内容发送给我们\r\n  2. 将以下日志文件一并发送：\r\n     " +
              log_path + "\r\n\r\n本机网络信息：\r\n" + summary +
              "\r\n感谢您的配合，如有疑问请联系技术支持。",
          MessageBoxIcon::kWarning);
}

}  // namespace

// Reads from left to right, so the last popup switch wins: "-np --popup" leaves the box on.
// Unknown switches are skipped without an error. Help and version merely set flags;
// RunNetworkCheck does not look at them, so the caller must act on them first.
NetworkCheckOptions ParseNetworkCheckArguments(const std::vector<std::string>& args) {
  NetworkCheckOptions options;
  for (const std::string& arg : args) {
    if (arg == "--no-popup" || arg == "-np")
      options.popup = false;
    else if (arg == "--popup")
      options.popup = true;
    else if (arg == "--full")
      options.full = true;
    else if (base::UsageRequestOf(arg) == base::UsageRequest::kHelp)
      options.help = true;
    else if (base::UsageRequestOf(arg) == base::UsageRequest::kVersion)
      options.version = true;
  }
  return options;
}

// Describes the switches handled by ParseNetworkCheckArguments and the exit codes of
// RunNetworkCheck; keep the three in step.
std::string NetworkCheckUsage() {
  return "usage: qvnetworkcheck [--no-popup | -np | --popup] [--full]\n"
         "       qvnetworkcheck --help | --version\n"
         "\n"
         "Checks what stands between this PC and the game's servers: network adapters,\n"
         "proxy settings, the host firewall, and six patch-server URLs over https and\n"
         "http with hijack detection. Prints the report, writes it to network_check.log\n"
         "beside the program and uploads it as JSON to the report-collection endpoint.\n"
         "\n"
         "  --no-popup, -np  no closing message box (the launcher runs it this way)\n"
         "  --popup          end with a message box (the default)\n"
         "  --full           also list outbound firewall rules on ports 80/443\n"
         "  --help, -h       show this text\n"
         "  --version        show the version\n"
         "Other switches are ignored.\n"
         "\n"
         "Exit code 0 after a completed run, 1 when the check could not be made.\n"
         "QV_DEPLOYMENT_FILE=FILE points the tool at other servers.\n";
}

int RunNetworkCheck(const NetworkCheckOptions& options) {
  OutputBuffer out;
  out.AppendLine("===== 网络环境检测工具 =====");
  out.AppendLine();
  // Read once and used twice, for the report here and for the closing box at the end.
  const std::vector<AdapterInfo> adapters = GetAdapterList();
  AppendAdapters(adapters, &out);

  FactSources sources;
  std::optional<NetworkCheckResult> first =
      RunEnhancedCheck(kProbeTimeoutSeconds, options.full, &sources);
  // Without a first result there is nothing to print, upload or compare, so the run ends with exit
  // code 1.
  if (!first) {
    out.AppendLine("网络检测失败");
    ShowBox("错误", "网络检测失败", MessageBoxIcon::kError);
    return 1;
  }
  // Answers are labelled with their source only if the deployment names DNS servers to ask. Both
  // URL listings below use this one value and so have the same form.
  const bool with_dns_sources = !platform::GetDeployment().netcheck_dns_servers.empty();

  AppendProxy(first->proxy, sources.proxy, &out);
  AppendFirewall(first->firewall, sources.firewall, &out);

  out.AppendLine("[URL访问检测 - 增强版 (劫持检测)]");
  const int failed = AppendUrlBlocks(first->url_results, with_dns_sources, &out);
  out.AppendLine("  失败数: " + std::to_string(failed) + " / " +
                 std::to_string(first->url_results.size()));
  out.AppendLine();
  out.AppendLine("[总体结论]");
  out.AppendLine(std::string("  是否需要修复网络问题: ") + YesNo(first->has_network_issue));
  out.AppendLine();
  out.AppendLine("[上传检测结果]");
  // Uploaded before the log is written, so that the outcome can be recorded in it. A failed upload
  // does not stop the run.
  const bool uploaded = UploadReport(*first, kUploadTimeoutSeconds);
  out.AppendLine(std::string("  上传状态: ") + (uploaded ? "成功" : "失败"));

  const std::string summary = AdapterSummary(adapters);

  // The comparison with the second network stack is made only when the first check found an issue.
  if (first->has_network_issue) {
    out.AppendLine();
    out.AppendLine("========== WinINet 版本对比检测 ==========");
    out.AppendLine();
    // If the second prober returns nothing, the heading stays without results and the run goes on.
    // Its upload outcome is printed but does not influence the closing box, which reports on the
    // first upload.
    if (std::optional<NetworkCheckResult> second =
            RunWinInetCheck(kProbeTimeoutSeconds, options.full)) {
      const int second_failed = AppendUrlBlocks(second->url_results, with_dns_sources, &out);
      out.AppendLine("  [WinINet 结论] 失败数: " + std::to_string(second_failed) + " / " +
                     std::to_string(second->url_results.size()));
      out.AppendLine();
      out.AppendLine("[上传 WinINet 检测结果]");
      const bool second_uploaded = UploadReport(*second, kUploadTimeoutSeconds);
      out.AppendLine(std::string("  Upload Status: ") + (second_uploaded ? "SUCCESS" : "FAILED"));
    }
  }

  // No more lines are added after this point, so the file holds the complete report before the box
  // can mention its path.
  const std::filesystem::path log_path = NetworkCheckLogPath();
  out.Flush(log_path);
  if (options.popup)
    ShowClosingBox(uploaded, summary, log_path.string());
  // 0 means that the check was carried out. Failed URLs and failed uploads are findings in the
  // report and do not change the exit code.
  return 0;
}

}  // namespace networkcheck
