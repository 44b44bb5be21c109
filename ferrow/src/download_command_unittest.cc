#include "ferrow/src/download_command.h"

#include <gtest/gtest.h>

namespace {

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

TEST(DownloadCommandTest, OnlyACommandWithHeadAndEndIsWritten) {
  DownloadCommand::Head head;
  head.download_id = 42;
  head.thread_count = "4";
  head.root_path = "r";
  head.root_url = "u";

  DownloadCommand first, middle, last;
  first.SetHead(head);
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

}  // namespace
