/*
 * Joins fixed page paths to the deployment's hosts, giving a map from button name to address.
 */
#include "launcher/ui/link_button_table.h"

std::string JoinSitePath(std::string root, const char* path) {
  // Strips every trailing slash, so "host//" and "/zmb/" give "host/zmb/"; the empty check comes
  // first because back() on an empty string is undefined.
  while (!root.empty() && root.back() == '/')
    root.pop_back();
  return root + path;
}

LinkButtonTable BuildLinkButtonTable(const platform::Deployment& d) {
  const struct {
    const char* button;
    // A reference into `d`: a static array would keep the first call's deployment.
    const std::string& host;
    const char* path;
  } kLinks[] = {
      {"btn_mainpage", d.home_site, "/"},
      {"btn_shop", d.shop_site, "/p/rd884714.htm"},
      {"btn_guide", d.home_site, "/"},
      {"btn_gonglue", d.game_site, "/fans/skill/"},
      {"btn_forum", d.forum_site, "/"},
      {"btn_patch", d.game_site, "/download/patch/index.html"},
      {"btn_money", d.card_shop_site, "/"},
      {"btn_wallpaper", d.game_site, "/zmb/"},
      {"btn_customservice", d.game_site, "/user_help.html?paper_id=371"},
      {"btn_feedback", d.game_site, "/download/#feedback"},
  };
  LinkButtonTable table;
  for (const auto& link : kLinks) {
    // Joined anyway, an empty host would leave a bare path such as "/zmb/".
    if (!link.host.empty())
      table[link.button] = JoinSitePath(link.host, link.path);
  }
  return table;
}
