/*
 * Provides the deployment's settings, all held as strings. Values come in layers: first the
 * compiled-in ini text, then, when QV_DEPLOYMENT_FILE names one, a file on top. Both layers go
 * through ApplyDeploymentText, which uses kFields to match ini keys to members. GetDeployment does
 * this once, on the first call, and hands out the same object from then on.
 */
#include "platform/deployment.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "base/logging.h"
#include "platform/deployment_compiled_in.h"
#include "platform/ini_file.h"

namespace platform {

namespace {

struct Field {
  const char* key;
  std::string Deployment::*member;
};

// A setting is read from ini text only when it has a row here; keys without a row are ignored.
constexpr Field kFields[] = {
    {"fast_download_host", &Deployment::fast_download_host},
    {"patch_host", &Deployment::patch_host},
    {"update_host", &Deployment::update_host},
    {"content_root", &Deployment::content_root},
    {"telemetry_http", &Deployment::telemetry_http},
    {"telemetry_https", &Deployment::telemetry_https},
    {"public_ip_host", &Deployment::public_ip_host},
    {"help_page", &Deployment::help_page},
    {"home_site", &Deployment::home_site},
    {"shop_site", &Deployment::shop_site},
    {"forum_site", &Deployment::forum_site},
    {"card_shop_site", &Deployment::card_shop_site},
    {"game_site", &Deployment::game_site},
    {"background_picture", &Deployment::background_picture},
    {"crash_upload", &Deployment::crash_upload},
    {"crash_appkey", &Deployment::crash_appkey},
    {"netcheck_list_host", &Deployment::netcheck_list_host},
    {"netcheck_cdn_host", &Deployment::netcheck_cdn_host},
    {"netcheck_file_host", &Deployment::netcheck_file_host},
    {"netcheck_report_url", &Deployment::netcheck_report_url},
    {"netcheck_http_port", &Deployment::netcheck_http_port},
    {"netcheck_dns_servers", &Deployment::netcheck_dns_servers},
    {"maker_domain", &Deployment::maker_domain},
    {"ca_file", &Deployment::ca_file},
};

}  // namespace

void ApplyDeploymentText(std::string_view ini_text, Deployment* values) {
  IniFile ini = IniFile::Parse(ini_text);
  for (const Field& field : kFields) {
    // An absent key leaves the member as it was: if the compiled-in text sets patch_host and
    // ca_file and the file only patch_host, ca_file keeps its compiled-in value.
    if (std::optional<std::string> value = ini.Get("deployment", field.key))
      values->*field.member = *value;
  }
}

Deployment CompiledInDeployment() {
  Deployment values;
  ApplyDeploymentText(kCompiledInDeploymentIni, &values);
  return values;
}

const Deployment& GetDeployment() {
  // Initialised once even when threads race for the first call. The object is never deleted, so
  // references stay valid until the process ends, and later changes to the environment variable
  // have no effect.
  static const Deployment* deployment = [] {
    auto values = std::make_unique<Deployment>(CompiledInDeployment());
    const char* override_path = std::getenv("QV_DEPLOYMENT_FILE");
    if (override_path && *override_path) {
      std::ifstream in(override_path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      // A file that was asked for but cannot be read ends the process rather than leaving it on
      // the compiled-in values.
      CHECK(in && !in.bad()) << "cannot read the deployment file named by QV_DEPLOYMENT_FILE: "
                             << override_path;
      ApplyDeploymentText(text.str(), values.get());
    }
    return values.release();
  }();
  return *deployment;
}

}  // namespace platform
