// Deployment values: where the maker's servers are. One file of the form
//   [deployment]
//   key = value
// is compiled in (deploy/<name>.ini, chosen when the build is configured);
// at run time the environment variable QV_DEPLOYMENT_FILE may name another
// file of the same form whose keys replace the compiled-in ones (the demo
// and the tests point every program at their own local servers this way).
//
//   const platform::Deployment& d = platform::GetDeployment();
//   std::string url = "https://" + d.patch_host + "/...";
#ifndef PLATFORM_DEPLOYMENT_H_
#define PLATFORM_DEPLOYMENT_H_

#include <string>
#include <string_view>

namespace platform {

struct Deployment {
  std::string fast_download_host;
  std::string patch_host;
  std::string update_host;
  std::string content_root;
  std::string telemetry_http;
  std::string telemetry_https;
  std::string public_ip_host;
  std::string help_page;
  std::string home_site;
  std::string shop_site;
  std::string forum_site;
  std::string card_shop_site;
  std::string game_site;
  std::string background_picture;
  std::string crash_upload;
  // The crash reporter's application key. A secret: never logged.
  std::string crash_appkey;
  std::string netcheck_list_host;
  std::string netcheck_cdn_host;
  std::string netcheck_file_host;
  std::string netcheck_report_url;
  // When set, the diagnostics tool's http probes use the probed host with
  // this port instead of the port written in the host value.
  std::string netcheck_http_port;
  // Comma-separated IPv4 resolvers ("a.b.c.d" or "a.b.c.d:port") the
  // diagnostics tool also asks, to compare their answers with the system's.
  std::string netcheck_dns_servers;
  std::string maker_domain;
  // Optional PEM file of extra trusted certificate authorities.
  std::string ca_file;
};

// Loads the values on first use (thread-safe). A QV_DEPLOYMENT_FILE that
// cannot be read ends the process with a message naming the file: running
// against the wrong servers silently would be worse.
const Deployment& GetDeployment();

// Applies the [deployment] keys of `ini_text` over `values`. Unknown keys are
// ignored; missing keys keep their value.
void ApplyDeploymentText(std::string_view ini_text, Deployment* values);

// The compiled-in values alone.
Deployment CompiledInDeployment();

}  // namespace platform

#endif  // PLATFORM_DEPLOYMENT_H_
