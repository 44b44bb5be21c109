/*
 * Serves one file per case from a local HTTP server and fetches it through a handle that delivers
 * into a CappedBody, with sizes on both sides of the limit. Each case makes a new handle and body,
 * so no state carries over.
 */
#include "net/capped_body.h"

#include <gtest/gtest.h>

#include "net/curl_util.h"
#include "tests/support/local_http_server.h"

namespace net {
namespace {

TEST(CappedBodyTest, ABodyPastItsLimitEndsTheTransfer) {
  qv_test::ScopedTempDir web;
  qv_test::LocalHttpServer server(web.path());
  ASSERT_TRUE(server.Start());
  constexpr size_t kLimit = 100000;
  struct Case {
    const char* name;
    size_t size;
    bool too_large;
  } cases[] = {
      {"empty", 0, false},
      {"exactly the limit", kLimit, false},
      {"one byte more", kLimit + 1, true},
      {"far more", 50 * kLimit, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string content(c.size, 'x');
    qv_test::WriteTestFile(web.path() / "body.txt", content);
    CurlEasy curl;
    ASSERT_TRUE(curl && ApplyRequestRules(curl.get()));
    CappedBody body(kLimit);
    body.AttachTo(curl.get());
    const std::string url = server.Url("/body.txt");
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    const CURLcode rc = curl_easy_perform(curl.get());
    EXPECT_EQ(c.too_large, body.too_large());
    // libcurl reports a refused delivery as CURLE_WRITE_ERROR: 100001 bytes must end that way,
    // while exactly 100000 still end with CURLE_OK.
    EXPECT_EQ(c.too_large ? CURLE_WRITE_ERROR : CURLE_OK, rc);
    EXPECT_LE(body.data().size(), kLimit);
    if (!c.too_large) {
      EXPECT_EQ(content, body.data());
    }
  }
}

}  // namespace
}  // namespace net
