/*
 * Runs HttpFetch against a local server that serves files from a temporary directory, then against
 * a port where nothing answers. A table pairs each path and gzip flag with the expected body,
 * error, transient flag and standard error text, so a new kind of answer needs just a file and a
 * row.
 */
#include "ferrow/src/http_helper.h"

#include <gtest/gtest.h>

#include "tests/support/test_util.h"

#include "tests/support/local_http_server.h"

namespace ferrow {
namespace {

using qv_test::Gzip;

TEST(HttpHelperTest, DocumentsAndTheirFailures) {
  qv_test::ScopedTempDir web;
  qv_test::WriteTestFile(web.path() / "list.xml.gz", Gzip("<ServerList/>"));
  qv_test::WriteTestFile(web.path() / "plain.txt", std::string("before\0after", 12));
  // The explicit length of 12 keeps the NUL and the text after it; built from the bare literal,
  // the string would end at "before".
  qv_test::WriteTestFile(web.path() / "empty.gz", "");
  // 65 KiB on the wire, just over 64 MiB decoded.
  qv_test::WriteTestFile(web.path() / "bomb.gz", Gzip(std::string((size_t{64} << 20) + 1, '<')));
  qv_test::LocalHttpServer server(web.path());
  ASSERT_TRUE(server.Start());

  struct Case {
    const char* path;
    bool gzip;
    std::string body;  // exact, or a part of it when `contains`
    bool contains;
    const char* error;  // FetchResult::error, "" for none
    bool transient;
    const char* stderr_text;  // written to standard error, "" for nothing
  } cases[] = {
      {"/list.xml.gz", true, "<ServerList/>", false, "", false, ""},
      {"/plain.txt", false, "before", false, "", false, ""},
      // An error page stays with the failure; a missing list is no outage.
      {"/missing.html", false, "404", true, "HTTP 404", false, "HTTP 404: "},
      {"/missing.gz", true, "404", true, "HTTP 404", false, "HTTP 404: "},
      {"/plain.txt", true, "", false, "not a gzip stream", false, "inflate failed: "},
      {"/empty.gz", true, "", false, "not a gzip stream", false, "inflate failed: "},
      {"/bomb.gz", true, "", false, "gzip text larger than 67108864 bytes", false,
       "inflate failed: text larger than 67108864 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // HttpFetch blocks and writes its messages before it returns, so a capture opened and closed
    // around one call holds this row's output alone.
    testing::internal::CaptureStderr();
    FetchResult result = HttpFetch(server.Url(c.path), c.gzip);
    std::string err = testing::internal::GetCapturedStderr();
    if (c.contains)
      EXPECT_NE(std::string::npos, result.body.find(c.body)) << result.body;
    else
      EXPECT_EQ(c.body, result.body);
    // A prefix match, because decoder text may follow "not a gzip stream". An empty expectation
    // matches at 0 whatever the error is, so the ok() check on the next line is what proves there
    // was none.
    EXPECT_EQ(0u, result.error.find(c.error)) << result.error;
    EXPECT_EQ(*c.error == '\0', result.ok());
    EXPECT_EQ(c.transient, result.transient);
    // Expected texts are prefixes too, since a URL or a decoder reason follows them; an empty one
    // demands complete silence.
    if (*c.stderr_text)
      EXPECT_EQ(0u, err.find(c.stderr_text)) << err;
    else
      EXPECT_EQ("", err);
  }

  // Nobody listening: network trouble, which waiting may heal.
  testing::internal::CaptureStderr();
  FetchResult refused = HttpFetch("http://127.0.0.1:1/refused", false);
  EXPECT_EQ(0u, testing::internal::GetCapturedStderr().find(
                    "curl_easy_perform() failed: http://127.0.0.1:1/refused "));
  EXPECT_EQ("", refused.body);
  // No answer arrived, so the status keeps its initial 0.
  EXPECT_EQ(0, refused.status);
  // The reason is libcurl's own wording, passed through unchanged, so this check depends on the
  // library's text.
  EXPECT_EQ("Couldn't connect to server", refused.error);
  EXPECT_TRUE(refused.transient);
}

}  // namespace
}  // namespace ferrow
