// LinkButtonTable: which web page each link button of the main window
// opens. Hosts come from the deployment (they differ between the live
// servers and a test bench); paths are fixed.
//
//   LinkButtonTable links = BuildLinkButtonTable(platform::GetDeployment());
//   auto it = links.find("btn_forum");
#ifndef LAUNCHER_UI_LINK_BUTTON_TABLE_H_
#define LAUNCHER_UI_LINK_BUTTON_TABLE_H_

#include <map>
#include <string>

#include "platform/deployment.h"

// Button name → address.
using LinkButtonTable = std::map<std::string, std::string>;

// A page's address on a site: `root` (a deployment value, with or without
// a trailing '/') followed by `path` (starting with '/').
std::string JoinSitePath(std::string root, const char* path);

// Buttons whose host is not configured are left out: there is nothing to
// open for them.
LinkButtonTable BuildLinkButtonTable(const platform::Deployment& deployment);

#endif  // LAUNCHER_UI_LINK_BUTTON_TABLE_H_
