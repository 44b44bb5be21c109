/*
 * Checks the exact JSON text of the engine commands and how pieces of a download command are
 * joined. Pieces get a head, entries and an end separately and are then appended in order; ToJson
 * gives text once both head and end are present, and an empty string otherwise. The last test goes
 * the other way, parsing the text again to see that awkward characters come back unchanged.
 */
#include "ferrow/src/download_command.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// The limit is written twice, under "options" and "appendoptions", with the same number: 3 *
// 1048576 gives 3145728. Zero is still written out as 0, not left out of the command.
TEST(DownloadCommandTest, ControlCommands) {
  EXPECT_EQ(R"({"methodId":"downloadqueueclear"})", DownloadQueueClearCommand());
  EXPECT_EQ(R"({"methodId":"downloadcancel"})", DownloadCancelCommand());
  EXPECT_EQ(
      R"({"methodId":"downloadsetoptions","options":{"netlimit":3145728},"appendoptions":{"netlimit":3145728}})",
      DownloadSetOptionsCommand(3 * 1048576));
  EXPECT_EQ(
      R"({"methodId":"downloadsetoptions","options":{"netlimit":0},"appendoptions":{"netlimit":0}})",
      DownloadSetOptionsCommand(0));
}

// One piece has the head, one has neither head nor end, and one has the end, so each half of the
// completeness rule can be missing on its own.
TEST(DownloadCommandTest, OnlyACommandWithHeadAndEndIsWritten) {
  DownloadCommand::Head head;
  head.download_id = 42;
  head.thread_count = "4";
  head.root_path = "r";
  head.root_url = "u";

  DownloadCommand first, middle, last;
  first.SetHead(head);
  // 9007199254740993 is 2^53 + 1, which a double cannot hold. The digits expected below therefore
  // fail if the size passes through floating point on its way to the text.
  first.AddEntry(DownloadCommand::FileEntry("a", 9007199254740993, "h"));
  middle.AddEntry(DownloadCommand::PartEntry("b", "0", 0, 10, "p"));
  last.AddEntry(DownloadCommand::FileEntry("c", 1, "k"));
  last.Close();

  DownloadCommand open;
  open.Append(first);
  open.Append(middle);
  EXPECT_FALSE(open.IsComplete());
  EXPECT_EQ("", open.ToJson());

  DownloadCommand headless;
  headless.Append(middle);
  headless.Append(last);
  EXPECT_FALSE(headless.IsComplete());
  EXPECT_EQ("", headless.ToJson());

  DownloadCommand whole;
  whole.Append(first);
  // An empty piece between two others must change nothing: no stray comma in "downfile", and the
  // head already taken from the first piece stays.
  whole.Append(DownloadCommand());
  whole.Append(middle);
  whole.Append(last);
  EXPECT_EQ(
      R"({"methodId":"download","projectid":"qv2","downloadid":"42","logopen":"false",)"
      R"("threadnum":"4","type":"patch","rootpath":"r","rooturl":"u","chf":"md5","retry_fast":"true",)"
      R"("downfile":[{"targeturl":"a","filepath":"a","size":9007199254740993,"hash":"h"},)"
      R"({"targeturl":"b","filepath":"b.0","first":0,"last":10,"hash":"p"},)"
      R"({"targeturl":"c","filepath":"c","size":1,"hash":"k"}]})",
      whole.ToJson());
}

// Names, paths and addresses come from the request and the server: whatever
// bytes they hold, the command keeps its structure and the engine reads back
// exactly the text that was put in.
TEST(DownloadCommandTest, TextsSurviveAsTheyWere) {
  // The last text would close its string and add a "pcdn" key if it were pasted in without
  // escaping, which the key count below would show.
  const std::string kTexts[] = {
      "a\"b",
      "back\\slash",
      "line\nfeed\r\t\b\f",
      "\x01\x1f\x7f",
      "\xe6\xb8\xb8\xe6\x88\x8f/\xe5\x9c\xb0\xe5\x9b\xbe.pak",
      "\",\"pcdn\":1,\"x\":\"",
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text);
    DownloadCommand::Head head;
    head.thread_count = text;
    head.root_path = text;
    head.root_url = text;
    DownloadCommand command;
    command.SetHead(head);
    command.AddEntry(DownloadCommand::FileEntry(text, 7, text));
    command.AddEntry(DownloadCommand::PartEntry(text, text, 1, 2, text));
    command.Close();

    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(command.ToJson().c_str()),
                                                         &cJSON_Delete);
    ASSERT_TRUE(root);
    // Ten head keys plus "downfile" make 11. The head leaves pcdn unset, so that key is absent
    // here.
    EXPECT_EQ(11, cJSON_GetArraySize(root.get()));  // nothing added, nothing lost
    for (const char* key : {"threadnum", "rootpath", "rooturl"})
      EXPECT_EQ(text, cJSON_GetStringValue(cJSON_GetObjectItem(root.get(), key))) << key;
    const cJSON* files = cJSON_GetObjectItem(root.get(), "downfile");
    ASSERT_EQ(2, cJSON_GetArraySize(files));
    const cJSON* whole = cJSON_GetArrayItem(files, 0);
    const cJSON* part = cJSON_GetArrayItem(files, 1);
    EXPECT_EQ(text, cJSON_GetStringValue(cJSON_GetObjectItem(whole, "targeturl")));
    EXPECT_EQ(text, cJSON_GetStringValue(cJSON_GetObjectItem(whole, "filepath")));
    EXPECT_EQ(text, cJSON_GetStringValue(cJSON_GetObjectItem(whole, "hash")));
    EXPECT_EQ(7, cJSON_GetNumberValue(cJSON_GetObjectItem(whole, "size")));
    // A part's file path is the file name, a dot and the part id, so the awkward text appears
    // twice in one string.
    EXPECT_EQ(text + "." + text, cJSON_GetStringValue(cJSON_GetObjectItem(part, "filepath")));
    EXPECT_EQ(2, cJSON_GetNumberValue(cJSON_GetObjectItem(part, "last")));
  }
}

}  // namespace
