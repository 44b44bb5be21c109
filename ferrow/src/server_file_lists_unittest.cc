/*
 * Checks the version list and file list readers, the version helpers and the bag version files,
 * mostly with tables of small inputs. The reader tests feed XML held in strings, capture standard
 * error around each call, and compare both the result and the logged line, since a failure must
 * leave its partial result and exactly the right message. The last test works on real files in a
 * temporary directory.
 */
#include "ferrow/src/server_file_lists.h"

#include <gtest/gtest.h>

#include "ferrow/src/bag_version_file.h"
#include "ferrow/src/list_version.h"
#include "tests/support/local_http_server.h"

namespace ferrow {
namespace {

// Shared by both reader tests; expected messages end in this text, so a change to ListContext's
// format reaches them without edits to the tables.
const std::string kContext = ListContext("https://fast.example", "qv4fix.data");

// The rows remove one piece at a time in the order the reader looks for them, so each row gets
// past the checks of the rows before it and fails at its own.
TEST(ServerFileListsTest, VersionListAndItsMissingPieces) {
  struct Case {
    const char* name;
    std::string xml;
    std::string list_name;
    std::string content;
    const char* error;  // after "Exception:", "" when none
  } cases[] = {
      {"whole", R"(<List><Server><Http url="https://cdn/qv4/2.0.1208"/></Server>
                   <Exist><File name="qv4fix-2.0.1208.whelk.list"/></Exist></List>)",
       "qv4fix-2.0.1208.whelk.list", "https://cdn/qv4/2.0.1208", ""},
      {"not xml", "404 Not Found", "", "", "No Root XMLElement, urlBase:"},
      {"empty", "", "", "", "No Root XMLElement, urlBase:"},
      {"no Server", "<L><Exist><File name='x'/></Exist></L>", "", "",
       "No Server XMLElement, urlBase:"},
      {"no Http", "<L><Server><Ftp url='u'/></Server></L>", "", "", "No Http XMLElement, urlBase:"},
      {"no url", "<L><Server><Http href='u'/></Server></L>", "", "", "No url Attribute, urlBase:"},
      // The content address read before the failure stays.
      {"no Exist", "<L><Server><Http url='u'/></Server></L>", "", "u",
       "No Exist XMLElement, urlBase:"},
      {"no File", "<L><Server><Http url='u'/></Server><Exist/></L>", "", "u",
       "No File XMLElement, urlBase:"},
      {"no name", "<L><Server><Http url='u'/></Server><Exist><File/></Exist></L>", "", "u",
       "No name Attribute, urlBase:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A leftover value from an earlier call: rows that expect "" show that the reader clears the
    // address even when it fails at the root.
    std::string content = "stale";
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.list_name, ReadVersionList(c.xml, kContext, &content));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.content, content);
    if (*c.error) {
      EXPECT_EQ(0u, err.find("ErrorStr:")) << err;
      // The parser's own text between "ErrorStr:" and " Exception:" is left open, since it belongs
      // to tinyxml2. The closing newline pins the end, so nothing may follow the context.
      EXPECT_NE(std::string::npos, err.find(std::string(" Exception:") + c.error + kContext + "\n"))
          << err;
    } else {
      EXPECT_EQ("", err);
    }
  }
}

// Where a row fails, `files` holds what was complete before the failure: in the row whose third
// file lacks md5, the two equal entries before it stay, duplicates included, and the valid fourth
// is not reached.
TEST(ServerFileListsTest, FileListAndItsMissingPieces) {
  const ServerFileEntry a{"a.dat", 10, "aa", {}};
  // The size needs more than 32 bits, which shows that it is read as a 64-bit number. The two
  // parts cover just 100 bytes of it: the reader does not compare part lengths with the file size.
  const ServerFileEntry b{
      "dir/b.dat", 9000000000123, "bb", {{"0", 0, 64, "p0"}, {"1", 64, 36, "p1"}}};
  struct Case {
    const char* name;
    std::string xml;
    std::vector<ServerFileEntry> files;
    std::string error;  // after "Exception2:", "" when none
  } cases[] = {
      {"whole",
       R"(<FileList><Exist>
            <File name="a.dat" size="10" md5="aa"/>
            <File name="dir/b.dat" size="9000000000123" md5="bb">
              <Part id="0" start="0" length="64" md5="p0"/><Part id="1" start="64" length="36" md5="p1"/>
            </File></Exist></FileList>)",
       {a, b},
       ""},
      {"empty text", "", {}, ""},
      {"no root", "garbage", {}, "No Exist XMLElement2,:" + kContext},
      {"no Exist", "<L><Files/></L>", {}, "No Exist XMLElement2,:" + kContext},
      // Every element after the first File counts, whatever its name.
      {"other sibling names",
       "<L><Exist><Note/><File name='a.dat' size='10' md5='aa'/><Other name='c' size='1' "
       "md5='cc'/></Exist></L>",
       {a, {"c", 1, "cc", {}}},
       ""},
      {"third file without md5",
       "<L><Exist><File name='a.dat' size='10' md5='aa'/><File name='a.dat' size='10' md5='aa'/>"
       "<File name='c' size='1'/><File name='d' size='1' md5='dd'/></Exist></L>",
       {a, a},
       "No md5 Attribute2,:" + kContext},
      {"file without name",
       "<L><Exist><File size='1' md5='x'/></Exist></L>",
       {},
       "No name Attribute2,:" + kContext},
      {"file without size",
       "<L><Exist><File name='n' md5='x'/></Exist></L>",
       {},
       "No size Attribute2,:" + kContext},
      // Size 0 or not a number: skipped with its parts unread, even broken ones.
      {"zero and unreadable sizes",
       "<L><Exist><File name='z' size='0' md5='x'><Part/></File><File name='q' size='lots' "
       "md5='x'/>"
       "<File name='a.dat' size='10' md5='aa'/></Exist></L>",
       {a},
       ""},
      {"part without id",
       "<L><Exist><File name='f' size='1' md5='x'><Part start='0' length='1' "
       "md5='m'/></File></Exist></L>",
       {},
       "No id Attribute2-1,:f" + kContext},
      {"part without start",
       "<L><Exist><File name='f' size='1' md5='x'><Part id='0' length='1' "
       "md5='m'/></File></Exist></L>",
       {},
       "No start Attribute2-1,:f" + kContext},
      {"part without length",
       "<L><Exist><File name='f' size='1' md5='x'><Part id='0' start='0' "
       "md5='m'/></File></Exist></L>",
       {},
       "No length Attribute2-1,:f" + kContext},
      {"part without md5",
       "<L><Exist><File name='f' size='1' md5='x'><Part id='0' start='0' "
       "length='1'/></File></Exist></L>",
       {},
       "No md5 Attribute2-1,:f" + kContext},
      {"part numbers unreadable",
       "<L><Exist><File name='f' size='1' md5='x'><Part id='7' start='x' length='' "
       "md5='m'/></File></Exist></L>",
       {{"f", 1, "x", {{"7", 0, 0, "m"}}}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    std::vector<ServerFileEntry> files = ReadFileList(c.xml, kContext);
    std::string err = testing::internal::GetCapturedStderr();
    // The defaulted operator== compares names, sizes, checksums and parts, and the vectors compare
    // in order, so document order is checked too.
    EXPECT_EQ(c.files, files);
    if (c.error.empty()) {
      EXPECT_EQ("", err);
    } else {
      EXPECT_EQ(0u, err.find("ErrorStr:")) << err;
      // " Exception2:" with its leading space also proves the label, as the version list's "
      // Exception:" would not match. For a broken part the expected text has the file name "f"
      // directly before the context.
      EXPECT_NE(std::string::npos, err.find(" Exception2:" + c.error + "\n")) << err;
    }
  }
}

// Covers the two halves of the resume rule separately: cutting the version out of a list name,
// then parsing and comparing versions.
TEST(ListVersionTest, VersionOfListNameAndComparison) {
  struct {
    const char* list_name;
    const char* version;
  } names[] = {
      {"qv2fix.2.0.1208.whelk.list", "2.0.1208"},
      {"/7z-installer-2.0.1208.whelk.list", "2.0.1208"},
      {"qv4fix-2.0.1208.whelk.list", "qv4fix-2.0.1208"},
      // Each removal happens once, at its first occurrence.
      {"a/b/qv2fix.qv2fix.1.whelk.list", "ab/qv2fix.1"},
  };
  // The last row goes step by step: the first "/" leaves "ab/qv2fix.qv2fix.1.whelk.list", dropping
  // the suffix leaves "ab/qv2fix.qv2fix.1", and dropping one "qv2fix." leaves "ab/qv2fix.1".
  for (const auto& n : names)
    EXPECT_EQ(n.version, VersionOfListName(n.list_name)) << n.list_name;

  // Parts compare as numbers from the left, so 2.1 beats 2.0.9999. A missing last part counts as
  // 0, which makes 2.0.1208 equal to 2.0.1208.0, and "02" equals "2" after the first part.
  struct {
    const char* a;
    const char* b;
    int result;
  } comparisons[] = {
      {"2.0.1200", "2.0.1208", -1},  {"2.0.1208", "2.0.1208.0", 0}, {"2.1", "2.0.9999", 1},
      {"2.0.1208.1", "2.0.1208", 1}, {"1.02.3", "1.2.3", 0},
  };
  for (const auto& c : comparisons) {
    ListVersion a = ListVersion::Parse(c.a), b = ListVersion::Parse(c.b);
    ASSERT_TRUE(a.IsValid() && b.IsValid()) << c.a << " " << c.b;
    EXPECT_EQ(c.result, a.CompareTo(b)) << c.a << " " << c.b;
  }
  // A leading zero is refused in the first part, though "1.02.3" above is accepted. 4294967296 is
  // 2 to the 32nd, one more than an unsigned 32-bit part can hold. "qv4fix-2.0.1" has the shape
  // VersionOfListName leaves for a prefix it does not strip.
  for (const char* invalid :
       {"", "01.2.3", "+1.2.3", "1..2", "1.2.", "1.2.3a", "qv4fix-2.0.1", "1.4294967296"})
    EXPECT_FALSE(ListVersion::Parse(invalid).IsValid()) << invalid;
}

TEST(BagVersionFileTest, OnlyKindsOneAndFourKeepTheirBytes) {
  qv_test::ScopedTempDir dir;
  // The length of 30 counts the line break, the NUL and the "x" after it, so the round trip proves
  // that the bytes are neither trimmed nor cut at a NUL.
  const std::string name("qv2fix.2.0.1200.whelk.list\r\n\0x", 30);
  for (int kind : {1, 4}) {
    // Nothing has been saved for this kind yet, which must read as empty. In the second pass the
    // file of kind 1 already exists, so this also shows that the kinds do not share a file.
    EXPECT_EQ("", LoadBagVersion(kind, dir.path()));
    EXPECT_TRUE(SaveBagVersion(kind, "older-and-longer-name", dir.path()));
    // The second save must replace the first: had it been appended, the load below would return
    // both names.
    EXPECT_TRUE(SaveBagVersion(kind, name, dir.path()));
    EXPECT_EQ(name, LoadBagVersion(kind, dir.path())) << kind;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / ("bagversion.data." + std::to_string(kind))));
  }
  for (int kind : {2, 5, 6, 0}) {
    // For the other kinds a save reports success but writes nothing, so a true result does not
    // mean that a later load will find the name.
    EXPECT_TRUE(SaveBagVersion(kind, name, dir.path()));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / BagVersionFileName(kind)));
    // The file is planted by hand, because saving creates none; the empty load then shows that the
    // kind itself is refused, not merely that a file is absent.
    qv_test::WriteTestFile(dir.path() / BagVersionFileName(kind), "x");
    EXPECT_EQ("", LoadBagVersion(kind, dir.path())) << kind;
  }
}

}  // namespace
}  // namespace ferrow
