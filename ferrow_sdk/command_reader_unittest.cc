/*
 * Feeds JSON texts to CommandReader::Read and checks the result at each level where an error can
 * surface: the return value, the download's own error and the error of a single entry. Most tests
 * are tables of cases run through one loop, with the case text streamed into the assertions so
 * that a failure names its input. Each iteration uses a fresh Command and error string, so no case
 * depends on the one before.
 */
#include "ferrow_sdk/command_reader.h"

#include <gtest/gtest.h>

namespace ferrow_sdk {
namespace {

// Covers text that fails to parse, valid JSON that is not an object, and objects without a known
// method. The number 5 as "methodId" counts as missing because only strings are read there. The
// last case lacks just its closing brace, so a truncated command is refused even though its method
// is readable.
TEST(CommandReaderTest, RefusesTextThatIsNoCommand) {
  const char* const kCases[] = {
      "",
      "not json",
      "[1,2]",
      "\"download\"",
      "{}",
      "{\"methodId\":5}",
      "{\"methodId\":\"format_disk\"}",
      "{\"methodId\":\"download\"",
  };
  for (const char* text : kCases) {
    Command command;
    std::string error;
    EXPECT_FALSE(CommandReader::Read(text, &command, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
}

TEST(CommandReaderTest, ReadsTheWorkersDownloadCommand) {
  // As the worker writes it: rootpath's backslashes doubled in the JSON text.
  const char kText[] =
      R"({"methodId":"download","projectid":"qv2","downloadid":"1702400000123","logopen":"true",)"
      R"("threadnum":"4","type":"patch","rootpath":"D:\\Game\\","rooturl":"https://cdn/x/2.0.1",)"
      R"("chf":"md5","retry_fast":"false","pcdn":0,"downfile":[)"
      R"({"targeturl":"data/a.pak","filepath":"data/a.pak","size":1234,)"
      R"("hash":"0123456789ABCDEF0123456789abcdef"},)"
      R"({"targeturl":"big.bin","filepath":"big.bin.2","first":1048576,"last":2097152,)"
      R"("hash":"00000000000000000000000000000000"}] })";
  // The text mixes value forms on purpose: flags and the thread count arrive as strings, while
  // "pcdn" and the sizes are numbers.
  Command command;
  std::string error;
  ASSERT_TRUE(CommandReader::Read(kText, &command, &error)) << error;
  ASSERT_EQ(command.kind, CommandKind::kDownload);
  const DownloadCommand& download = command.download;
  EXPECT_EQ(download.error, "");
  EXPECT_EQ(download.project_id, "qv2");
  EXPECT_EQ(download.download_id, "1702400000123");
  EXPECT_TRUE(download.log_open);
  // The default is true, so this proves that the text "false" was read.
  EXPECT_FALSE(download.retry_fast);
  EXPECT_EQ(download.thread_count, 4);
  // An explicit 0 has to stay distinct from -1, which stands for an absent member.
  EXPECT_EQ(download.pcdn, 0);
  EXPECT_EQ(download.root_path, "D:\\Game\\");
  EXPECT_EQ(download.root_url, "https://cdn/x/2.0.1");
  // Fatal on mismatch, because the lines below index both entries.
  ASSERT_EQ(download.entries.size(), 2u);
  const DownloadEntry& file = download.entries[0];
  EXPECT_EQ(file.error, "");
  EXPECT_FALSE(file.is_part);
  EXPECT_EQ(file.size, 1234);
  // The first half of the hash was given in upper case, so this checks the conversion to lower
  // case.
  EXPECT_EQ(file.md5, "0123456789abcdef0123456789abcdef");
  const DownloadEntry& part = download.entries[1];
  EXPECT_EQ(part.error, "");
  EXPECT_TRUE(part.is_part);
  EXPECT_EQ(part.target_url, "big.bin");
  EXPECT_EQ(part.file_path, "big.bin.2");
  EXPECT_EQ(part.first, 1048576);
  EXPECT_EQ(part.last, 2097152);
  // Derived from the range, as the entry has no "size": 2097152 - 1048576 = 1048576.
  EXPECT_EQ(part.size, 1048576);
}

// One unusable entry fails alone; the command and the other entries stand.
TEST(CommandReaderTest, MarksUnusableEntries) {
  struct Case {
    const char* entry;
    bool usable;
  };
  // The usable cases show that a size may be decimal text and that an empty file is valid. The
  // others each break one thing: a missing member, a hash of 31 digits or with a non-hex letter, a
  // size that is negative, fractional, followed by other text or too large, a range that is
  // reversed, negative or lacks its end, or an element that is no object.
  const Case kCases[] = {
      {R"({"targeturl":"a","filepath":"a","size":5,"hash":"d41d8cd98f00b204e9800998ecf8427e"})",
       true},
      {R"({"targeturl":"a","filepath":"a","size":"5","hash":"d41d8cd98f00b204e9800998ecf8427e"})",
       true},
      {R"({"targeturl":"a","filepath":"a","size":0,"hash":"d41d8cd98f00b204e9800998ecf8427e"})",
       true},
      {R"({"targeturl":"a","filepath":"a","size":5})", false},
      {R"({"targeturl":"a","filepath":"a","size":5,"hash":"d41d8cd98f00b204e9800998ecf8427"})",
       false},
      {R"({"targeturl":"a","filepath":"a","size":5,"hash":"z41d8cd98f00b204e9800998ecf8427e"})",
       false},
      {R"({"targeturl":"a","filepath":"a","size":-1,"hash":"d41d8cd98f00b204e9800998ecf8427e"})",
       false},
      {R"({"targeturl":"a","filepath":"a","size":1.5,"hash":"d41d8cd98f00b204e9800998ecf8427e"})",
       false},
      {R"({"targeturl":"a","filepath":"a","size":"5x","hash":"d41d8cd98f00b204e9800998ecf8427e"})",
       false},
      {R"({"targeturl":"a","filepath":"a","size":1e300,"hash":"d41d8cd98f00b204e9800998ecf8427e"})",
       false},
      {R"({"targeturl":"a","filepath":"a","hash":"d41d8cd98f00b204e9800998ecf8427e"})", false},
      {R"({"filepath":"a","size":5,"hash":"d41d8cd98f00b204e9800998ecf8427e"})", false},
      {R"({"targeturl":"a","size":5,"hash":"d41d8cd98f00b204e9800998ecf8427e"})", false},
      {R"({"targeturl":"a","filepath":"a.1","first":10,"last":5,"hash":"d41d8cd98f00b204e9800998ecf8427e"})",
       false},
      {R"({"targeturl":"a","filepath":"a.1","first":-1,"last":5,"hash":"d41d8cd98f00b204e9800998ecf8427e"})",
       false},
      {R"({"targeturl":"a","filepath":"a.1","first":0,"hash":"d41d8cd98f00b204e9800998ecf8427e"})",
       false},
      {R"("a")", false},
      {R"(null)", false},
  };
  for (const Case& c : kCases) {
    std::string text =
        R"({"methodId":"download","rootpath":"/g","rooturl":"http://h","downfile":[)" +
        std::string(c.entry) + "]}";
    Command command;
    std::string error;
    ASSERT_TRUE(CommandReader::Read(text, &command, &error)) << c.entry;
    // The command itself must stay valid, or the entries would not be read at all and the case
    // would test nothing.
    ASSERT_EQ(command.download.error, "") << c.entry;
    ASSERT_EQ(command.download.entries.size(), 1u) << c.entry;
    EXPECT_EQ(command.download.entries[0].error.empty(), c.usable)
        << c.entry << " -> " << command.download.entries[0].error;
  }
}

// Read succeeds for these, and the problem is reported in the download instead. An empty
// "downfile" array is no error in itself, so the cases that have one fail only for the missing
// root or the unsupported checksum.
TEST(CommandReaderTest, DownloadThatCannotRunCarriesItsError) {
  const char* const kCases[] = {
      R"({"methodId":"download","rooturl":"http://h","downfile":[]})",
      R"({"methodId":"download","rootpath":"/g","downfile":[]})",
      R"({"methodId":"download","rootpath":"/g","rooturl":"http://h"})",
      R"({"methodId":"download","rootpath":"/g","rooturl":"http://h","downfile":{}})",
      R"({"methodId":"download","rootpath":"/g","rooturl":"http://h","chf":"crc32","downfile":[]})",
  };
  for (const char* text : kCases) {
    Command command;
    std::string error;
    ASSERT_TRUE(CommandReader::Read(text, &command, &error)) << text;
    EXPECT_FALSE(command.download.error.empty()) << text;
  }
}

TEST(CommandReaderTest, ThreadCountStaysInItsRange) {
  struct Case {
    const char* value;
    int expected;
  };
  // The values are pasted unquoted into the JSON, so the inner quotes decide whether a case is a
  // string or a number. "0", "-3" and "four" fall back to the default of 4, while "1000" is cut to
  // the maximum.
  const Case kCases[] = {{"\"4\"", 4},
                         {"8", 8},
                         {"\"0\"", 4},
                         {"\"-3\"", 4},
                         {"\"1000\"", CommandReader::kMaxThreads},
                         {"\"four\"", 4}};
  for (const Case& c : kCases) {
    std::string text = std::string(R"({"methodId":"download","threadnum":)") + c.value +
                       R"(,"rootpath":"/g","rooturl":"http://h","downfile":[]})";
    Command command;
    std::string error;
    ASSERT_TRUE(CommandReader::Read(text, &command, &error));
    EXPECT_EQ(command.download.thread_count, c.expected) << c.value;
  }
}

TEST(CommandReaderTest, ReadsStopAndSpeedLimitCommands) {
  struct Case {
    const char* text;
    CommandKind kind;
    bool has_limit;
    int64_t limit;
  };
  // A limit of 0 and no limit given are different results: 0 and -5 both set has_net_limit with
  // the value 0, whereas the unreadable "x" leaves it false. The case with only "appendoptions"
  // checks the fallback to the second group.
  const Case kCases[] = {
      {R"({"methodId":"downloadqueueclear"})", CommandKind::kQueueClear, false, 0},
      {R"({"methodId":"downloadcancel"})", CommandKind::kCancel, false, 0},
      {R"({"methodId":"downloadsetoptions","options":{"netlimit":3145728},"appendoptions":{"netlimit":3145728}})",
       CommandKind::kSetOptions, true, 3145728},
      {R"({"methodId":"downloadsetoptions","appendoptions":{"netlimit":1048576}})",
       CommandKind::kSetOptions, true, 1048576},
      {R"({"methodId":"downloadsetoptions","options":{"netlimit":0}})", CommandKind::kSetOptions,
       true, 0},
      {R"({"methodId":"downloadsetoptions","options":{"netlimit":-5}})", CommandKind::kSetOptions,
       true, 0},
      {R"({"methodId":"downloadsetoptions","options":{"netlimit":"x"}})", CommandKind::kSetOptions,
       false, 0},
  };
  for (const Case& c : kCases) {
    Command command;
    std::string error;
    ASSERT_TRUE(CommandReader::Read(c.text, &command, &error)) << c.text;
    EXPECT_EQ(command.kind, c.kind) << c.text;
    EXPECT_EQ(command.has_net_limit, c.has_limit) << c.text;
    EXPECT_EQ(command.net_limit, c.limit) << c.text;
  }
}

}  // namespace
}  // namespace ferrow_sdk
