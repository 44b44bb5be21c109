/*
 * Gathers proxy facts from GNOME, KDE and the environment into one ProxyInfo. Each source has a
 * parser that works on text or variables alone, and GetProxyFacts fetches the input and calls the
 * parsers in turn. The flags add up across sources, while the server text is filled once and then
 * kept, so the order of the calls decides which server is shown.
 */
#include "networkcheck/proxy_facts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "base/strings/string_util.h"
#include "networkcheck/command_output.h"
#include "platform/ini_file.h"
#include "platform/paths.h"

namespace networkcheck {

namespace {

constexpr int kGsettingsTimeoutMs = 2000;
constexpr size_t kMaxEnvValueChars = 511;

// "'text'" -> "text"; numbers stay as they are.
std::string Unquote(std::string_view value) {
  value = base::TrimString(value);
  // The size test keeps a lone quote from being taken as both the opening and the closing one.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// An empty server is valid here: a configuration script sets the flags without naming a host, and
// a later source may still fill the text in.
void SetSystemProxy(const std::string& server, ProxyInfo* info) {
  info->has_proxy = true;
  info->is_system_proxy = true;
  if (info->server.empty())
    info->server = server;
}

// Only absolute directories count; a relative or empty XDG_CONFIG_HOME falls through to HOME, and
// an empty path tells the caller there is no place to look.
std::filesystem::path KdeConfigFile() {
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home && *config_home == '/')
    return std::filesystem::path(config_home) / "kioslaverc";
  const char* home = std::getenv("HOME");
  if (home && *home == '/')
    return std::filesystem::path(home) / ".config" / "kioslaverc";
  return {};
}

}  // namespace

// Collects all settings into a map before judging them, so the result does not depend on the order
// in which the lines arrive.
bool ApplyGnomeProxySettings(std::string_view gsettings_text, ProxyInfo* info) {
  // "org.gnome.system.proxy.http host 'proxy.lan'" -> values["http host"].
  std::map<std::string, std::string> values;
  for (const std::string& line :
       base::SplitString(gsettings_text, "\n", /*trim=*/true, base::SplitResult::kDropEmpty)) {
    std::vector<std::string> fields =
        base::SplitString(line, " ", /*trim=*/true, base::SplitResult::kDropEmpty);
    // A usable line has a schema, a key and a value; the rfind at position 0 is a prefix test,
    // which drops error messages and foreign schemas.
    if (fields.size() < 3 || fields[0].rfind("org.gnome.system.proxy", 0) != 0)
      continue;
    std::string schema = fields[0].substr(std::string_view("org.gnome.system.proxy").size());
    if (!schema.empty() && schema.front() == '.')
      schema.erase(0, 1);
    // The value is cut from the whole line rather than taken from the third field, so one that
    // contains blanks stays complete.
    size_t value_start = line.find(fields[1]) + fields[1].size();
    values[(schema.empty() ? "" : schema + " ") + fields[1]] = Unquote(line.substr(value_start));
  }
  auto mode = values.find("mode");
  if (mode == values.end())
    return false;
  if (mode->second == "auto") {
    SetSystemProxy({}, info);
  } else if (mode->second == "manual") {
    // The first scheme with a host wins, http before https before socks, and the others are not
    // looked at.
    for (const char* scheme : {"http", "https", "socks"}) {
      const std::string host = values[std::string(scheme) + " host"];
      if (host.empty())
        continue;
      const std::string port = values[std::string(scheme) + " port"];
      // Port 0 means none is set: "proxy.lan" with "3128" gives "proxy.lan:3128", but with "0"
      // just "proxy.lan".
      SetSystemProxy(port.empty() || port == "0" ? host : host + ":" + port, info);
      break;
    }
  }
  return true;
}

void ApplyKdeProxySettings(std::string_view kioslaverc_text, ProxyInfo* info) {
  platform::IniFile ini = platform::IniFile::Parse(kioslaverc_text);
  // A text without the key counts as type 0, which matches no branch below and leaves the facts
  // untouched.
  const std::string type = ini.Get("Proxy Settings", "ProxyType").value_or("0");
  if (type == "1") {
    for (const char* key : {"httpProxy", "httpsProxy", "socksProxy"}) {
      std::string server = ini.Get("Proxy Settings", key).value_or("");
      if (server.empty())
        continue;
      // KDE writes "http://host port"; the report shows "http://host:port".
      size_t blank = server.rfind(' ');
      if (blank != std::string::npos)
        server[blank] = ':';
      SetSystemProxy(server, info);
      return;
    }
  } else if (type == "2" || type == "3") {
    SetSystemProxy({}, info);
  }
}

void ApplyEnvironmentProxy(ProxyInfo* info) {
  for (const char* name :
       {"HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "http_proxy", "https_proxy", "all_proxy"}) {
    const char* value = std::getenv(name);
    if (!value)
      continue;
    const size_t length = std::string_view(value).size();
    // An empty variable is treated like an unset one, and an overlong value is skipped whole
    // rather than cut.
    if (length < 1 || length > kMaxEnvValueChars)
      continue;
    info->has_proxy = true;
    info->is_env_proxy = true;
    // Later variables still set the flags but cannot replace a server already found, be it from
    // the desktop or an earlier name.
    if (info->server.empty())
      info->server = value;
  }
}

ProxyInfo GetProxyFacts(std::vector<std::string>* sources) {
  ProxyInfo info;
  auto note = [&](const std::string& line) {
    if (sources)
      sources->push_back(line);
  };

  std::filesystem::path gsettings = platform::FindProgramOnPath("gsettings");
  if (gsettings.empty()) {
    note("GNOME 代理设置: 未安装 gsettings");
  } else {
    std::optional<CommandOutput> output = RunForOutput(
        {gsettings.string(), "list-recursively", "org.gnome.system.proxy"}, kGsettingsTimeoutMs);
    // The checks run left to right, so the output of a failed command is never parsed and info
    // stays as it was.
    if (output && output->exit_code == 0 && ApplyGnomeProxySettings(output->out, &info))
      note("GNOME 代理设置 (org.gnome.system.proxy): 已读取");
    else
      note("GNOME 代理设置 (org.gnome.system.proxy): 无法读取");
  }

  std::filesystem::path kde_file = KdeConfigFile();
  std::error_code ec;
  // Passing the error code keeps a file system error from throwing; it then counts as no file.
  if (!kde_file.empty() && std::filesystem::is_regular_file(kde_file, ec)) {
    std::ifstream in(kde_file, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
      note("KDE 代理设置 (" + kde_file.string() + "): 无法读取");
    } else {
      ApplyKdeProxySettings(content, &info);
      note("KDE 代理设置 (" + kde_file.string() + "): 已读取");
    }
  } else {
    note("KDE 代理设置: 无 kioslaverc");
  }

  // Runs last so that a server from the desktop settings takes precedence over one from a
  // variable.
  ApplyEnvironmentProxy(&info);
  note("环境变量 (HTTP_PROXY, HTTPS_PROXY, ALL_PROXY): 已读取");
  return info;
}

}  // namespace networkcheck
