// The local game site as the launcher's windows get it: drawn by
// tools/game_site/make_game_site.py and served by the local content server.
// Every page arrives as UTF-8 HTML (the hall of fame has no extension),
// reaches nothing outside the site, and the background pictures carry the
// window's transparent rounded margin, the double one at twice the pixels.

#include <gtest/gtest.h>

#include <QImage>

#include <regex>
#include <string>

#include "net/capped_body.h"
#include "net/curl_util.h"
#include "tests/support/content_server_fixture.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"

namespace {

struct Answer {
  long status = 0;
  std::string content_type;
  std::string body;
};

Answer Get(const std::string& url, const std::string& ca_file) {
  Answer answer;
  net::CurlEasy curl;
  net::CappedBody body(64 << 20);
  body.AttachTo(curl.get());
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_CAINFO, ca_file.c_str());
  if (curl_easy_perform(curl.get()) != CURLE_OK)
    return answer;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  const char* type = nullptr;
  curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_TYPE, &type);
  answer.content_type = type ? type : "";
  answer.body = std::move(body.data());
  return answer;
}

TEST(GameSiteE2ETest, PagesAndPicturesAsTheWindowsGetThem) {
  qv_test::ScopedTempDir tree;
  ASSERT_TRUE(qv_test::RunTool({"/usr/bin/python3",
                                std::string(QV_SOURCE_DIR) + "/tools/game_site/make_game_site.py",
                                "--out", tree.path().string()}));
  qv_test::ContentServer server(tree.path());
  ASSERT_TRUE(server.Start());
  const std::string ca = server.ca_file().string();

  // Everything a page refers to stays on the site: no scheme, no "//host".
  const std::regex outside(R"((src|href|url)\s*[=(]\s*["']?(https?:|//))", std::regex::icase);
  for (const char* path : {
           "/site/game/h5/qv3/common/notice/?project=qv3&hide_remind=1",
           "/site/game/h5/qv3/common/client_code_tip/",
           "/site/game/h5/qv3/mb/hof/qv3/index",
           "/site/game/client/2020/v1.html",
           "/site/game/client/2020/hd/v1.html",
           "/site/home/news.html",
       }) {
    SCOPED_TRACE(path);
    const Answer page = Get(server.HttpsUrl(path), ca);
    EXPECT_EQ(200, page.status);
    EXPECT_EQ("text/html; charset=utf-8", page.content_type);
    EXPECT_NE(std::string::npos, page.body.find("<meta charset=\"utf-8\">"));
    EXPECT_FALSE(std::regex_search(page.body, outside));
  }
  const Answer notice = Get(server.HttpsUrl("/site/game/h5/qv3/common/notice/"), ca);
  EXPECT_NE(std::string::npos, notice.body.find("target=\"_blank\""));
  EXPECT_NE(std::string::npos, notice.body.find("href=\"/site/home/"));

  struct Picture {
    const char* path;
    int scale;
  } pictures[] = {{"/site/background.png", 1}, {"/site/background2.png", 2}};
  for (const Picture& p : pictures) {
    SCOPED_TRACE(p.path);
    const Answer answer = Get(server.HttpsUrl(p.path), ca);
    EXPECT_EQ(200, answer.status);
    EXPECT_EQ("image/png", answer.content_type);
    QImage image;
    ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(answer.body.data()),
                                   static_cast<int>(answer.body.size())));
    const int s = p.scale;
    ASSERT_EQ(QSize(1280 * s, 768 * s), image.size());
    // The outer band and the rounded corners are see-through ...
    for (QPoint outside_point : {QPoint(0, 0), QPoint(7, 300), QPoint(640, 7), QPoint(1272, 760),
                                 QPoint(9, 9), QPoint(1270, 758)})
      EXPECT_EQ(0, qAlpha(image.pixel(outside_point * s))) << outside_point.x() << ","
                                                             << outside_point.y();
    // ... and everything inside is opaque.
    for (QPoint inside : {QPoint(8, 300), QPoint(16, 16), QPoint(640, 384), QPoint(1263, 751)})
      EXPECT_EQ(255, qAlpha(image.pixel(inside * s))) << inside.x() << "," << inside.y();
  }
}

}  // namespace
