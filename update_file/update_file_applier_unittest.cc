/*
 * Runs ApplyUpdateFile on real update files in a temporary directory and checks its result, the
 * messages it sends and the game files it leaves. The table in the Cases test feeds Run, which
 * lays out the game files and links, lets UpdateFileWriter build the update file, optionally swaps
 * or damages its bytes, applies it and compares. Golden byte strings and RawSection stand in where
 * the writer's own section calls must not decide the bytes. The later tests cover what a table row
 * cannot hold: the full message list, sections larger than one piece, the memory held, and runs
 * without a callback. The tests share the fixture's directories, which SetUp must create before
 * anything is written.
 */
#include "update_file/update_file_applier.h"

#include <bzlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "base/strings/utf_string_conversions.h"
#include "bz2/bz2_block_finder.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_util.h"
#include "update_file/exe_patch_callback.h"
#include "update_file/update_file_format.h"
#include "update_file/update_file_writer.h"

namespace {

namespace fs = std::filesystem;
using qv_test::WriteTestFile;

// One callback message, kept as UTF-8 so that it compares directly with the literals in this file.
struct Message {
  int kind;
  std::string text;
  // Compares kind and text together. The tests rely on it for whole message lists, for std::find
  // and for std::search, so a text that arrives under the wrong kind counts as a mismatch.
  bool operator==(const Message&) const = default;
};

// Lets gtest print a Message in a failed comparison instead of its raw bytes. It has to stay in
// the namespace of Message, where gtest's argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Message& m) {
  return out << "{" << m.kind << ", \"" << m.text << "\"}";
}

// Keeps the messages in arrival order and judges nothing itself; the tests filter them by kind
// afterwards. A new instance is used for each run, because the list is never cleared.
class RecordingCallback : public ExePatchCallbackInterface {
 public:
  void OnPatchMessage(int kind, const std::u16string& text) override {
    messages.push_back({kind, base::UTF16ToUTF8(text)});
  }
  std::vector<Message> messages;
};

// Returns nullopt when the file cannot be opened and an empty string when it is there but empty.
// The expectations depend on that difference: "f = 0" wants an empty file, while a refused section
// wants none at all. Binary mode keeps the bytes as they are on disk.
std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Four bytes, lowest first: LE32(21) gives 15 00 00 00 in hex. The string is sized beforehand
// because StoreLE32 writes through a raw pointer into it.
std::string LE32(uint32_t v) {
  std::string out(4, '\0');
  StoreLE32(reinterpret_cast<uint8_t*>(out.data()), v);
  return out;
}

// Section bytes as they sit in the payload, with s and f given separately so
// that a test can make them lie.
std::string RawSection(uint32_t kind,
                       uint32_t new_length,
                       uint32_t s,
                       const std::string& name,
                       uint32_t f,
                       const std::string& data) {
  // Nothing is checked or filled in here: `name` has to bring its own NUL and `s` has to count it.
  // An honest "b.txt" is therefore passed as std::string("b.txt", 6) with s = 6, while s = 5 with
  // the plain literal makes a name without its NUL.
  return LE32(kind) + LE32(new_length) + LE32(s) + name + LE32(f) + data;
}

// One honest edit record: skip, length, bytes. Edit(0, "x") takes 8 + 1 = 9 bytes, so the damaged
// lists below, which add 8 + 1 and 4 more bytes to it, declare f as 9 + 9 - 7 = 11 or as 9 + 4 =
// 13.
std::string Edit(uint32_t skip, const std::string& bytes) {
  return LE32(skip) + LE32(static_cast<uint32_t>(bytes.size())) + bytes;
}

// Update files spelled out byte by byte, as the format is documented: they
// share nothing with the writer or the reader, so a wrong constant on both
// sides still fails here. Integers are little-endian; the stamp of 1.2.3 is
// 0x01020003.
using namespace std::string_literals;
// The s suffix keeps the NUL bytes, which a plain literal turned into a std::string would end at.
// The pieces are joined with + because a hex escape takes in all hex digits that follow: "\x00"
// written directly before "12" would be read as one escape. When a golden section changes, its
// data length must change as well: 0x0a is 8 + 2 for one record, 0x15 is (8 + 2) + (8 + 3) for
// two.
const std::string kGoldenHeader = "ZBWT"s + "\x03\x00\x02\x01"s + "\x00\x00\x00\x00"s;
// Add "/a.txt" = "hello".
const std::string kGoldenAdd = "FDDA"s + "\x00\x00\x00\x00"s + "\x07\x00\x00\x00"s + "/a.txt\0"s +
                               "\x05\x00\x00\x00"s + "hello"s;
// Modify "b.bin" to length 10: skip 2, write "xy".
const std::string kGoldenModify = "IDOM"s + "\x0a\x00\x00\x00"s + "\x06\x00\x00\x00"s + "b.bin\0"s +
                                  "\x0a\x00\x00\x00"s + "\x02\x00\x00\x00"s + "\x02\x00\x00\x00"s +
                                  "xy"s;
// Modify "t.bin" to length 8: skip 5, write "12"; skip 0, write "345".
const std::string kGoldenCut = "IDOM"s + "\x08\x00\x00\x00"s + "\x06\x00\x00\x00"s + "t.bin\0"s +
                               "\x15\x00\x00\x00"s + "\x05\x00\x00\x00"s + "\x02\x00\x00\x00"s +
                               "12"s + "\x00\x00\x00\x00"s + "\x03\x00\x00\x00"s + "345"s;

// The file on disk is the golden one, whatever the writer made.
auto Golden(std::string bytes) {
  // Builds a `mangle` function that ignores the written file and puts `bytes` in its place. The
  // bytes are captured by value, since the argument is gone by the time Run calls the function.
  return [bytes](std::string) -> std::optional<std::string> { return bytes; };
}

// Twenty bytes, so that the edits (skip 5, "12") and (skip 0, "345") fall inside them: "fg" at 5
// becomes "12", then "hij" at 7 becomes "345". The edits end at 10, and the new length decides
// whether the rest stays.
const std::string kTwenty = "abcdefghijklmnopqrst";
const std::string kEditedTwenty = "abcde12345klmnopqrst";
// The name has to agree with the stamp 1.2.3 and with the literal 0x01020003 which the tests
// outside the table pass as the expected version.
constexpr char kFile[] = "patch1.2.3.tw2";
// The texts that name the file, filled in.
const std::string kBadHead = "读取UpdateSec头出错";
// Follows a section's own error when ApplySection returns kFailed. When the data could not be read
// (kUnread), the reader's text stands alone, so the expected lists below also show which of the
// two paths was taken.
const std::string kSecFailed = "更新中发生错误!";
// Comes second, after the reader's reason, whenever Open fails; no section has been applied by
// then.
const std::string kOpenError = "bzh open error";
// The section name follows as the update file spells it, with any leading "/", and then a newline.
const std::string kUnsafe = "patch1.2.3.tw2 含有不安全的文件路径: ";

using Sections = std::function<void(UpdateFileWriter&)>;

// One row of the table, as Run carries it out. Rows are initialized by position or by designators,
// and both depend on the order of the fields: a new field belongs at the end with a default, or
// the positional rows shift.
struct Case {
  const char* title;
  // Game files before (name → content; names with "/" make directories).
  std::map<std::string, std::string> before;
  // Null writes no section at all, which suits rows whose bytes come from `mangle` or whose
  // payload is meant to be empty.
  Sections sections;
  // Expected kind-2 messages in order ($G: the game directory, $D: the
  // download directory). Success (kind 1) is expected exactly when empty.
  std::vector<std::string> errors;
  // Game files after (relative to the game directory; nullopt: absent).
  std::map<std::string, std::optional<std::string>> after;
  // Information messages that must appear, in this order, among all messages.
  std::vector<std::string> infos = {};
  // Bytes after the last section. With nullopt the payload stops right behind that section, which
  // ends in a head error if there was one and counts as complete if there was none.
  std::optional<std::string> tail = std::string("\0\0\0\0", 4);
  // Goes into the header of the update file. It differs from `apply_version` only in the row that
  // tests the stamp check.
  const char* stamp_version = "1.2.3";
  // Gives both the file name and the version that ApplyUpdateFile expects, so a differing stamp is
  // met in a file that does exist and not reported as a missing file.
  const char* apply_version = "1.2.3";
  // Turns the written update file into what lies on disk (nullopt: no file).
  std::function<std::optional<std::string>(std::string)> mangle = nullptr;
  // Symbolic links made before (name in the game directory → target relative
  // to the test's temporary directory).
  std::map<std::string, std::string> links = {};
  // Files that lose all their write permissions before the run. Afterwards the owner's must be
  // back, because ResetAttributes adds it before the file is opened.
  std::vector<std::string> read_only = {};
  // The bzip2 level. At 1 a block holds about 100 kB, so a few hundred kB of noise already make
  // several blocks to damage one by one.
  int block_size_100k = 9;
};

// Keeps the download directory, the game directory and a directory outside the game side by side
// under one temporary root, so that a "../outside" name or a link has a real place to reach and
// the tests can see that it was not written.
class UpdateFileApplierTest : public ::testing::Test {
 protected:
  // Called by gtest before each test and again by the Cases loop after it has deleted the whole
  // tree, so it must build everything from nothing and must not rely on leftovers.
  void SetUp() override {
    download_ = temp_.path() / "download";
    game_ = temp_.path() / "game";
    fs::create_directories(download_);
    fs::create_directories(game_);
    fs::create_directories(temp_.path() / "outside");
  }

  // Puts the real directories in place of $G and $D. Both keys are two characters long, which is
  // the 2 in the replace call. The search restarts from the beginning after each replacement, so
  // neither directory path may itself contain a key.
  std::string Fill(std::string text) const {
    for (auto [key, value] : {std::pair{"$G", game_.string()}, {"$D", download_.string()}}) {
      for (size_t at; (at = text.find(key)) != std::string::npos;)
        text.replace(at, 2, value);
    }
    return text;
  }

  // Carries out one row. The order matters: contents come before links and permissions, the update
  // file is finished before it is mangled, and the game is inspected only after the run. A failed
  // ASSERT leaves just this function, so the loop in Cases goes on with the next row.
  void Run(const Case& c) {
    SCOPED_TRACE(c.title);
    for (const auto& [name, content] : c.before)
      WriteTestFile(game_ / name, content);
    // Creating a link does not look at its target, which is how the dangling "new.bin" link comes
    // about. The files of `before` must already be there, since "in" leads to the directory "real"
    // that one of them creates.
    for (const auto& [name, target] : c.links)
      fs::create_symlink(temp_.path() / target, game_ / name);
    // Done after the contents are written, as the files could not be written normally afterwards.
    for (const std::string& name : c.read_only)
      fs::permissions(game_ / name,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);

    const std::string file_name = std::string("patch") + c.apply_version + ".tw2";
    const fs::path file = download_ / file_name;
    UpdateFileWriter writer;
    // The stamp comes from `stamp_version` while the name above comes from `apply_version`.
    // Writing both from the same field would leave the version check untested.
    ASSERT_TRUE(writer.Open(file.string(), PackPatchVersion(c.stamp_version), c.block_size_100k));
    if (c.sections)
      c.sections(writer);
    ASSERT_TRUE(writer.Finish(c.tail ? *c.tail : std::string_view()));
    // The finished file is read whole and then removed, so that a nullopt from `mangle` really
    // leaves no update file behind.
    if (c.mangle) {
      std::optional<std::string> bytes = c.mangle(*ReadFile(file));
      fs::remove(file);
      if (bytes)
        WriteTestFile(file, *bytes);
    }

    RecordingCallback callback;
    // The game directory is passed with a trailing "/", which TargetRoot strips; the expected
    // messages with "$G/t.bin" would show a double slash if it did not.
    const bool ok = ApplyUpdateFile(file_name, PackPatchVersion(c.apply_version),
                                    download_.string(), game_.string() + "/", &callback);
    EXPECT_EQ(ok, c.errors.empty());
    // Error texts are compared as a complete ordered list, so an additional error fails the row
    // just as a missing one does.
    std::vector<std::string> errors;
    for (const Message& m : callback.messages) {
      if (m.kind == kPatchMessageError)
        errors.push_back(m.text);
    }
    std::vector<std::string> expected_errors;
    for (const std::string& e : c.errors)
      expected_errors.push_back(Fill(e));
    EXPECT_EQ(errors, expected_errors);
    // The success message must be the very last one, and must not be last when the run failed.
    // Testing for emptiness first keeps back() off an empty list.
    const Message done{kPatchMessageApplied, "更新完成" + file_name};
    EXPECT_EQ(!callback.messages.empty() && callback.messages.back() == done, ok);

    // Each search starts where the previous one stopped, so other messages may lie between the
    // wanted ones but their order is fixed. For "/d1/d2/f.txt" the two "Directory created" lines
    // are told apart by the "new_dir" line between them. Once a text is missing, `next` stands at
    // the end and the later ones are reported too.
    size_t next = 0;
    for (const std::string& info : c.infos) {
      const Message wanted{kPatchMessageInfo, Fill(info)};
      while (next < callback.messages.size() && !(callback.messages[next] == wanted))
        ++next;
      EXPECT_LT(next, callback.messages.size()) << "missing in order: " << wanted;
    }
    // An expected nullopt matches only a file that cannot be opened. Names may start with "../",
    // which is how rows look into the directory outside the game.
    for (const auto& [name, content] : c.after)
      EXPECT_EQ(ReadFile(game_ / name), content) << name;
    for (const std::string& name : c.read_only) {
      EXPECT_NE(fs::status(game_ / name).permissions() & fs::perms::owner_write, fs::perms::none)
          << name;
    }
  }

  // Declared before the two paths, which SetUp derives from it.
  qv_test::ScopedTempDir temp_;
  fs::path download_;
  fs::path game_;
};

// Every row starts from a fresh tree, so rows may reuse names such as b.bin and do not depend on
// their order.
TEST_F(UpdateFileApplierTest, Cases) {
  // The basic pair: one new file, and "xy" written over offsets 2 and 3 of "0123456789", which
  // gives "01xy456789". The new length 10 equals the old one, so nothing is cut.
  const Sections two_sections = [](UpdateFileWriter& w) {
    w.AddAddSection("/a.txt", "hello");
    const UpdateEdit edits[] = {{2, "xy"}};
    w.AddModifySection("b.bin", 10, edits);
  };
  const std::map<std::string, std::string> b_before = {{"b.bin", "0123456789"}};
  const std::map<std::string, std::optional<std::string>> two_applied = {{"a.txt", "hello"},
                                                                         {"b.bin", "01xy456789"}};
  // Makes a section function for a chosen new length: 8 cuts the twenty-byte file, 30 leaves it
  // alone. The length is captured by value because the inner function outlives this call.
  const auto edits_5_2_0_3 = [](uint32_t new_length) {
    return [new_length](UpdateFileWriter& w) {
      const UpdateEdit edits[] = {{5, "12"}, {0, "345"}};
      w.AddModifySection("t.bin", new_length, edits);
    };
  };
  // Five level-1 blocks: a.bin ends in the second, b.bin reaches the fifth.
  const std::string big_a = qv_test::NoiseBytes(120000, 1);
  const std::string big_b = qv_test::NoiseBytes(330000, 2);
  // The sizes place the block boundaries: a.bin (120000) ends in the second block, and b.bin
  // starts there too. With the third block damaged, a.bin is complete and the head of b.bin is
  // still readable, so the error is about its data and not about a head.
  const Sections three_big = [&](UpdateFileWriter& w) {
    w.AddAddSection("/a.bin", big_a);
    w.AddAddSection("/b.bin", big_b);
    w.AddAddSection("/c.txt", "c");
  };
  // A bit in the middle of the update file's block `i`.
  const auto in_block = [](const std::string& file, size_t i) -> uint64_t {
    // Looks for block starts in the compressed stream only, so the file header is skipped when
    // feeding and its length, times 8, is added back to the result. Halfway between the starts of
    // blocks `i` and `i` + 1 is well inside block `i`.
    Bz2BlockFinder finder;
    std::vector<Bz2BlockFinder::Candidate> found;
    finder.Feed(reinterpret_cast<const uint8_t*>(file.data()) + kUpdateFileHeaderSize,
                file.size() - kUpdateFileHeaderSize, &found);
    // Block `i` + 1 has to be found as well, since its start bounds the range; if it is missing,
    // at() below throws.
    EXPECT_GT(found.size(), i + 1);
    return kUpdateFileHeaderSize * 8 + (found.at(i).bit + found.at(i + 1).bit) / 2;
  };
  // Every block of it holds a false block magic; the name and lengths of its
  // section use only its bytes as well.
  const std::string tricky = qv_test::NoiseBytes(400000, 3, qv_test::Bz2FalseMagicAlphabet());
  // Puts bytes into the payload as they are, past the writer's section calls, for sections those
  // calls are not used to make.
  const auto raw = [](std::string bytes) {
    return [bytes](UpdateFileWriter& w) { w.WritePayload(bytes); };
  };
  // The content "evil" makes a misplaced write easy to recognize. The one row that expects it on
  // the disk is the link that stays inside the game.
  const auto add = [](std::string name) {
    return [name](UpdateFileWriter& w) { w.AddAddSection(name, "evil"); };
  };

  // The functions in these rows capture locals such as `in_block`, `big_a` and `tricky` by
  // reference, so the array has to be used within this test.
  const Case cases[] = {
      {"two sections and a tail", b_before, two_sections, {}, two_applied},
      {"two sections without a tail end in a head error",
       b_before,
       two_sections,
       {kBadHead},
       two_applied,
       {},
       std::nullopt},
      {"an empty payload is complete at once", {}, nullptr, {}, {}, {}, std::nullopt},
      {"version stamp 1.2.3 refused as 1.2.4",
       b_before,
       two_sections,
       {"patch1.2.4.tw2 版本号不正确!", kOpenError},
       {{"b.bin", "0123456789"}, {"a.txt", std::nullopt}},
       {},
       std::string("\0", 1),
       "1.2.3",
       "1.2.4"},
      {"edits (5,2)(0,3), new length 8 cuts the file",
       {{"t.bin", kTwenty}},
       edits_5_2_0_3(8),
       {},
       {{"t.bin", kEditedTwenty.substr(0, 8)}},
       {"[修改节]文件名:$G/t.bin\n", "共有2段被修改\n", "edit file len 10\n",
        "new_file_len: 8 20 \n", "new_file_len _TruncateFile: \n"}},
      {"edits (5,2)(0,3), new length 30 never lengthens",
       {{"t.bin", kTwenty}},
       edits_5_2_0_3(30),
       {},
       {{"t.bin", kEditedTwenty}},
       {"new_file_len: 30 20 \n"}},
      {"an edit past the end extends the file",
       {{"t.bin", "0123456789"}},
       [](UpdateFileWriter& w) {
         // The edit starts five bytes past the end of a ten-byte file: offsets 10 to 14 must read
         // as zeros, and "xyz" ends at 18. The new length is 18 too, so the extension is the work
         // of the edit and nothing is cut.
         const UpdateEdit edits[] = {{15, "xyz"}};
         w.AddModifySection("t.bin", 18, edits);
       },
       {},
       {{"t.bin", std::string("0123456789") + std::string(5, '\0') + "xyz"}}},
      {"a leading \"/\" creates both directory levels",
       {},
       [](UpdateFileWriter& w) { w.AddAddSection("/d1/d2/f.txt", "new"); },
       {},
       {{"d1/d2/f.txt", "new"}},
       {"[添加节]文件名:$G/d1/d2/f.txt\n", "new_dir:$G/d1\n", "Directory created successfully.\n",
        "new_dir:$G/d1/d2\n", "Directory created successfully.\n"}},
      {"without the leading \"/\" the first level must exist",
       {},
       [](UpdateFileWriter& w) { w.AddAddSection("d1/d2/f.txt", "new"); },
       {"Failed to create directory. Error code: 2\n", "打开 $G/d1/d2/f.txt 文件失败\n",
        kSecFailed},
       {{"d1/d2/f.txt", std::nullopt}}},
      {"without the leading \"/\" under an existing first level",
       {{"d1/keep", "k"}},
       [](UpdateFileWriter& w) { w.AddAddSection("d1/d2/f.txt", "new"); },
       {},
       {{"d1/d2/f.txt", "new"}, {"d1/keep", "k"}}},
      {"f = 0 empties a file and creates another",
       {{"e.txt", "old"}},
       [](UpdateFileWriter& w) {
         // An empty section has no bytes to write; the old content goes because an added file is
         // opened with kTruncate.
         w.AddAddSection("/e.txt", "");
         w.AddAddSection("/n.txt", "");
       },
       {},
       {{"e.txt", ""}, {"n.txt", ""}}},
      {"a read-only file is still modified",
       {{"ro.bin", "0000"}},
       [](UpdateFileWriter& w) {
         // Skips one byte of "0000" and writes "x", giving "0x00". Opening for writing comes after
         // ResetAttributes in ApplySection, and the order matters: otherwise a normal user could
         // not open the file.
         const UpdateEdit edits[] = {{1, "x"}};
         w.AddModifySection("ro.bin", 4, edits);
       },
       {},
       {{"ro.bin", "0x00"}},
       {},
       std::string(12, 'T'),
       "1.2.3",
       "1.2.3",
       nullptr,
       {},
       {"ro.bin"}},
      {"an unknown kind after a good section",
       {},
       [&](UpdateFileWriter& w) {
         // The first section stays applied although the run fails, as there is no rollback. The
         // second one is refused for its kind before its name or data is looked at.
         w.AddAddSection("/a.txt", "A");
         raw(RawSection(0x12345678, 0, 6, std::string("b.txt", 6), 1, "B"))(w);
       },
       {"patch1.2.3.tw2 含有不合法的数据节!\n", kSecFailed},
       {{"a.txt", "A"}, {"b.txt", std::nullopt}}},
      {"a modify section of a missing file",
       {},
       edits_5_2_0_3(8),
       {"打开 $G/t.bin 文件失败\n", kSecFailed},
       {{"t.bin", std::nullopt}}},
      // The version file is written after every other section, wherever it
      // lies in the file, so a failure never leaves it ahead of the files.
      {"update.ini first, then a failing section: the version stays old",
       {{"update.ini", "Version=1.2.2\n"}},
       [&](UpdateFileWriter& w) {
         // The held version section is written only when the reader reports the end. The missing
         // t.bin stops the loop before that, so a.txt is already new while update.ini still has
         // its old text.
         w.AddAddSection("/update.ini", "Version=1.2.3\n");
         w.AddAddSection("/a.txt", "A");
         edits_5_2_0_3(8)(w);
       },
       {"打开 $G/t.bin 文件失败\n", kSecFailed},
       {{"update.ini", "Version=1.2.2\n"}, {"a.txt", "A"}}},
      {"update.ini added, then modified: both apply, in order",
       {{"update.ini", "Version=1.2.2\n"}},
       [](UpdateFileWriter& w) {
         // "Version=1.2.3" and its newline are 14 bytes, with the "3" at offset 12. The edit turns
         // it into "9", and the new length 14 drops "old tail". The names with and without the
         // leading "/" become the same path, so both sections join one held list and the edit
         // applies to the added text, not to the file on disk.
         w.AddAddSection("/update.ini", "Version=1.2.3\nold tail");
         const UpdateEdit edits[] = {{12, "9"}};
         w.AddModifySection("update.ini", 14, edits);
         w.AddAddSection("/a.txt", "A");
       },
       {},
       {{"update.ini", "Version=1.2.9\n"}, {"a.txt", "A"}}},
      {"an update.ini larger than a version file can be",
       {{"update.ini", "Version=1.2.2\n"}},
       [](UpdateFileWriter& w) {
         // One byte above kMaxVersionFileSize, 1048577. The size in the head is enough to refuse
         // it, so the data is not read and the a.txt section behind it is never reached.
         w.AddAddSection("/update.ini", std::string((1 << 20) + 1, ';'));
         w.AddAddSection("/a.txt", "A");
       },
       {"patch1.2.3.tw2 含有不合法的数据节!\n", kSecFailed},
       {{"update.ini", "Version=1.2.2\n"}, {"a.txt", std::nullopt}}},
      {"a GBK name becomes UTF-8",
       {},
       [](UpdateFileWriter& w) { w.AddAddSection("/\xD6\xD0\xCE\xC4.txt", "zh"); },
       {},
       {{"中文.txt", "zh"}},
       {"解压：/中文.txt"}},

      // Golden files.
      {"golden: an add and a modify section, a four-byte tail",
       {{"b.bin", "0123456789"}},
       nullptr,
       {},
       {{"a.txt", "hello"}, {"b.bin", "01xy456789"}},
       {"解压：/a.txt", "解压：b.bin"},
       std::nullopt,
       "1.2.3",
       "1.2.3",
       Golden(kGoldenHeader + qv_test::Bz2Compress(kGoldenAdd + kGoldenModify + "\0\0\0\0"s))},
      {"golden: a modify section that cuts the file, a twelve-byte tail, a reserved word set",
       {{"t.bin", kTwenty}},
       nullptr,
       {},
       {{"t.bin", kEditedTwenty.substr(0, 8)}},
       {"共有2段被修改\n"},
       std::nullopt,
       "1.2.3",
       "1.2.3",
       Golden("ZBWT"s + "\x03\x00\x02\x01"s + "\xEF\xBE\xAD\xDE"s +
              qv_test::Bz2Compress(kGoldenCut + std::string(12, '\xFF')))},
      {"golden: a payload ending with its last section is a head error after it",
       {},
       nullptr,
       {kBadHead},
       {{"a.txt", "hello"}},
       {},
       std::nullopt,
       "1.2.3",
       "1.2.3",
       Golden(kGoldenHeader + qv_test::Bz2Compress(kGoldenAdd))},
      {"golden: a header stamped 1.2.4 for 1.2.3",
       {},
       nullptr,
       {"patch1.2.3.tw2 版本号不正确!", kOpenError},
       {{"a.txt", std::nullopt}},
       {},
       std::nullopt,
       "1.2.3",
       "1.2.3",
       Golden("ZBWT"s + "\x04\x00\x02\x01"s + "\x00\x00\x00\x00"s + qv_test::Bz2Compress(kGoldenAdd + "\0"s))},

      // The update file itself.
      {"no update file",
       {},
       nullptr,
       {"打开 $D/patch1.2.3.tw2 文件失败\n", "", kOpenError},
       {},
       {},
       std::nullopt,
       "1.2.3",
       "1.2.3",
       [](std::string) -> std::optional<std::string> { return std::nullopt; }},
      {"a header shorter than 12 bytes",
       {},
       nullptr,
       {"读取 patch1.2.3.tw2 文件头信息失败", kOpenError},
       {},
       {},
       std::nullopt,
       "1.2.3",
       "1.2.3",
       [](std::string bytes) -> std::optional<std::string> { return bytes.substr(0, 11); }},
      {"a wrong magic",
       {},
       nullptr,
       {"patch1.2.3.tw2 不是合法的更新文件", kOpenError},
       {},
       {},
       std::nullopt,
       "1.2.3",
       "1.2.3",
       [](std::string bytes) -> std::optional<std::string> { return "ZBWS" + bytes.substr(4); }},
      {"a payload that is not bzip2",
       {},
       nullptr,
       {kBadHead},
       {},
       {},
       std::nullopt,
       "1.2.3",
       "1.2.3",
       [](std::string bytes) -> std::optional<std::string> {
         // The 12 header bytes stay good, so Open succeeds and the first attempt to read a section
         // head is what fails.
         return bytes.substr(0, 12) + "not a bzip2 stream at all";
       }},
      // Only blocks whose CRC matched are read, so nothing of a damaged
      // block reaches the game.
      {"a damaged block CRC",
       b_before,
       two_sections,
       {kBadHead},
       {{"a.txt", std::nullopt}, {"b.bin", "0123456789"}},
       {},
       std::string("\0", 1),
       "1.2.3",
       "1.2.3",
       [](std::string bytes) -> std::optional<std::string> {
         // The block CRC follows "BZh9" and the block magic.
         std::string damaged = bytes.substr(0, 22) + static_cast<char>(bytes.at(22) ^ 0x55);
         // Offset 22 is 12 header bytes + 4 for "BZh9" + 6 for the block magic, the first byte of
         // the CRC. XOR with a nonzero value changes it whatever it was.
         return damaged + bytes.substr(23);
       }},
      {"a cut payload",
       b_before,
       two_sections,
       {kBadHead},
       {{"a.txt", std::nullopt}, {"b.bin", "0123456789"}},
       {},
       std::string("\0", 1),
       "1.2.3",
       "1.2.3",
       [](std::string bytes) -> std::optional<std::string> {
         // Keeps the header and half of the compressed bytes. The payload is a single small block,
         // so no complete block is left and neither section is seen.
         return bytes.substr(0, 12 + (bytes.size() - 12) / 2);
       }},

      // Large payloads, decoded block by block on several threads: the
      // sections before a damaged block are applied, nothing of it or after.
      {.title = "a flipped bit in the third of five blocks",
       .sections = three_big,
       .errors = {"读取UpdateSec Data出错"},
       .after = {{"a.bin", big_a}, {"b.bin", std::nullopt}, {"c.txt", std::nullopt}},
       .mangle = [&](std::string bytes) -> std::optional<std::string> {
         // Index 2 is the third block. b.bin is smaller than one piece, and its only piece is read
         // before the file is created, so the failure leaves no b.bin at all rather than a short
         // one.
         const uint64_t bit = in_block(bytes, 2);
         // bzip2 packs bits from the highest down, so bit 0 of a byte is 0x80. Bit 1003, for
         // instance, is in byte 125 with 1003 % 8 = 3, which selects 0x10.
         bytes[bit / 8] ^= static_cast<char>(0x80 >> (bit % 8));
         return bytes;
       },
       .block_size_100k = 1},
      {.title = "a large payload cut inside its third block",
       .sections = three_big,
       .errors = {"读取UpdateSec Data出错"},
       .after = {{"a.bin", big_a}, {"b.bin", std::nullopt}, {"c.txt", std::nullopt}},
       .mangle = [&](std::string bytes) -> std::optional<std::string> {
         // Dividing by 8 turns the bit position into a count of whole bytes; the first two blocks
         // remain complete.
         return bytes.substr(0, in_block(bytes, 2) / 8);
       },
       .block_size_100k = 1},
      {.title = "false block magics inside the data",
       .sections = [&](UpdateFileWriter& w) { w.AddAddSection("/m.bin", tricky); },
       .after = {{"m.bin", tricky}},
       .block_size_100k = 1},

      // Sections the format never produces.
      {"an edit whose n runs past the section data",
       {{"b.bin", "0123456789"}},
       raw(RawSection(kUpdateSecModify, 10, 6, std::string("b.bin", 6), 11,
                      Edit(0, "x") + LE32(0) + LE32(100) + "y")),
       {"patch1.2.3.tw2 含有损坏的修改节: b.bin\n", kSecFailed},
       {{"b.bin", "0123456789"}}},
      {"an edit list ending inside a record header",
       {{"b.bin", "0123456789"}},
       raw(RawSection(kUpdateSecModify, 10, 6, std::string("b.bin", 6), 13,
                      Edit(0, "x") + "\0\0\0\0")),
       {"patch1.2.3.tw2 含有损坏的修改节: b.bin\n", kSecFailed},
       {{"b.bin", "0123456789"}}},
      {"a name without its NUL",
       {},
       raw(RawSection(kUpdateSecAdd, 0, 5, "b.txt", 1, "B")),
       {"读取UpdateSec 名称出错"},
       {{"b.txt", std::nullopt}}},
      {"s = 0",
       {},
       raw(RawSection(kUpdateSecAdd, 0, 0, "", 1, "B")),
       {"读取UpdateSec 名称出错"},
       {}},
      {"s too large to hold",
       {},
       raw(RawSection(kUpdateSecAdd, 0, 0xFFFFFFFF, std::string("b.txt", 6), 1, "B")),
       {"读取UpdateSec 名称出错"},
       {}},
      {"f claims 4 GiB, the payload ends early",
       {},
       raw(RawSection(kUpdateSecAdd, 0, 6, std::string("b.txt", 6), 0xFFFFFFF0, "short")),
       {"读取UpdateSec Data出错"},
       {{"b.txt", std::nullopt}}},

      // Names that would write outside the game directory.
      {"a \"..\" name", {}, add("../evil.txt"), {kUnsafe + "../evil.txt\n", kSecFailed},
       {{"../evil.txt", std::nullopt}}},
      {"a \"..\" after the leading \"/\"", {}, add("/../evil.txt"),
       {kUnsafe + "/../evil.txt\n", kSecFailed}, {{"../evil.txt", std::nullopt}}},
      {"a \"..\" deeper down", {}, add("/d/../../evil.txt"),
       {kUnsafe + "/d/../../evil.txt\n", kSecFailed}, {{"../evil.txt", std::nullopt},
                                                       {"d", std::nullopt}}},
      {"an absolute name after the leading \"/\"", {}, add("//tmp/qv_evil.txt"),
       {kUnsafe + "//tmp/qv_evil.txt\n", kSecFailed}, {}},
      {"a modify section reaching up",
       {},
       [](UpdateFileWriter& w) {
         // The target exists and would accept the edit, so only the check of the name keeps its
         // "0000" unchanged.
         const UpdateEdit edits[] = {{0, "x"}};
         w.AddModifySection("../outside/o.bin", 1, edits);
       },
       {kUnsafe + "../outside/o.bin\n", kSecFailed},
       {{"../outside/o.bin", "0000"}}},
      {"a directory link out of the game, after a good section",
       {},
       [](UpdateFileWriter& w) {
         // The link is met while walking the path: "link" resolves to the outside directory, so
         // the section is refused before x.txt is created there. The section before it remains
         // applied.
         w.AddAddSection("/a.txt", "A");
         w.AddAddSection("/link/x.txt", "evil");
       },
       {kUnsafe + "/link/x.txt\n", kSecFailed},
       {{"a.txt", "A"}, {"../outside/x.txt", std::nullopt}},
       {},
       std::string("\0", 1),
       "1.2.3",
       "1.2.3",
       nullptr,
       {{"link", "outside"}}},
      {"a file link out of the game",
       {},
       [](UpdateFileWriter& w) {
         // Here the last component is itself the link. The walk must resolve this one too, since
         // opening the file would follow it.
         const UpdateEdit edits[] = {{0, "x"}};
         w.AddModifySection("o.bin", 1, edits);
       },
       {kUnsafe + "o.bin\n", kSecFailed},
       {{"../outside/o.bin", "0000"}},
       {},
       std::string("\0", 1),
       "1.2.3",
       "1.2.3",
       nullptr,
       {{"o.bin", "outside/o.bin"}}},
      {"a dangling link would create its target",
       {},
       add("/new.bin"),
       {kUnsafe + "/new.bin\n", kSecFailed},
       {{"../outside/new.bin", std::nullopt}},
       {},
       std::string("\0", 1),
       "1.2.3",
       "1.2.3",
       nullptr,
       {{"new.bin", "outside/new.bin"}}},
      {"a link that stays inside the game is followed",
       {{"real/keep", "k"}},
       add("/in/x.txt"),
       {},
       {{"real/x.txt", "evil"}},
       {},
       std::string("\0", 1),
       "1.2.3",
       "1.2.3",
       nullptr,
       {{"in", "game/real"}}},
  };

  for (const Case& c : cases) {
    // Deletes the temporary root itself, links included, and SetUp makes it again. remove_all
    // removes a link and not what it points to.
    fs::remove_all(temp_.path());
    SetUp();
    // Planted anew for each row, so that an unchanged "0000" proves that this row did not write
    // outside the game.
    WriteTestFile(temp_.path() / "outside" / "o.bin", "0000");
    Run(c);
  }
}

// The messages of a good file, in full: the launcher shows them as they come.
TEST_F(UpdateFileApplierTest, MessagesOfAGoodFile) {
  WriteTestFile(game_ / "t.bin", kTwenty);
  UpdateFileWriter writer;
  ASSERT_TRUE(writer.Open((download_ / kFile).string(), PackPatchVersion("1.2.3")));
  // The numbers below follow from these edits: the section data is (8 + 2) + (8 + 3) = 21 bytes,
  // and the edits cover 5 + 2 + 0 + 3 = 10 bytes of the file.
  const UpdateEdit edits[] = {{5, "12"}, {0, "345"}};
  ASSERT_TRUE(writer.AddModifySection("t.bin", 8, edits));
  ASSERT_TRUE(writer.AddAddSection("/d/n.txt", "new"));
  ASSERT_TRUE(writer.Finish());

  RecordingCallback callback;
  ASSERT_TRUE(
      ApplyUpdateFile(kFile, 0x01020003, download_.string(), game_.string() + "/", &callback));
  const std::string g = game_.string();
  // Compared exactly, so a new, dropped or reordered message in the applier or the reader has to
  // be entered here. The length line gives the new length first and the current one second: "8 20"
  // is followed by a cut, "3 3" is not. The two directories printed at the start are absent,
  // because they go to standard output only.
  const std::vector<Message> expected = {
      {0, "更新版本patch1.2.3.tw2"},
      {0, "GetUpdateSec t.bin, len 21\n"},
      {0, "解压：t.bin"},
      {0, "[修改节]文件名:" + g + "/t.bin\n"},
      {0, "共有2段被修改\n"},
      {0, "edit file len 10\n"},
      {0, "new_file_len: 8 20 \n"},
      {0, "new_file_len _TruncateFile: \n"},
      {0, "GetUpdateSec /d/n.txt, len 3\n"},
      {0, "解压：/d/n.txt"},
      {0, "[添加节]文件名:" + g + "/d/n.txt\n"},
      {0, "new_dir:" + g + "/d\n"},
      {0, "Directory created successfully.\n"},
      {0, "new_file_len: 3 3 \n"},
      {1, "更新完成patch1.2.3.tw2"},
  };
  EXPECT_EQ(callback.messages, expected);
}

// An added file far larger than the pieces it is written in: the applier
// holds one piece of it, not the whole file. Cut short inside it, the file
// fails with the reader's error alone; applying the whole file again writes
// it exactly.
TEST_F(UpdateFileApplierTest, LargeAddedFileIsWrittenInPieces) {
  // 64 pieces of 1 MiB, 67108864 bytes. Zeros shrink to almost nothing, so the update file is tiny
  // while the memory limits below are still put to the test.
  constexpr size_t kSize = 64u << 20;  // two blocks of zeros, a few hundred bytes on disk
  const fs::path file = download_ / kFile;
  {
    UpdateFileWriter writer;
    ASSERT_TRUE(writer.Open(file.string(), PackPatchVersion("1.2.3")));
    ASSERT_TRUE(writer.AddAddSection("/big/zeros.bin", std::string(kSize, '\0')));
    ASSERT_TRUE(writer.AddAddSection("/after.txt", "after"));
    ASSERT_TRUE(writer.Finish(std::string_view("\0\0\0\0", 4)));
  }
  // Kept in memory because the file on disk is first replaced by a cut copy and later restored.
  const std::string whole = *ReadFile(file);
  // Checks content and length in chunks, without loading the whole file.
  const auto is_zeros = [&](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> chunk(1 << 20);
    size_t total = 0;
    // The last read may set the fail bit and still deliver bytes; asking gcount() as well keeps a
    // short final chunk from being skipped.
    while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0) {
      const size_t n = static_cast<size_t>(in.gcount());
      if (std::count(chunk.begin(), chunk.begin() + n, '\0') != static_cast<long>(n))
        return false;
      total += n;
    }
    return total == kSize;
  };

  // Keeps the 12 header bytes and two thirds of the compressed ones. The cut has to leave the
  // first block complete, or the section head would be unreadable and the error a different one.
  WriteTestFile(file, whole.substr(0, 12 + (whole.size() - 12) * 2 / 3));
  RecordingCallback cut;
  EXPECT_FALSE(ApplyUpdateFile(kFile, 0x01020003, download_.string(), game_.string() + "/", &cut));
  std::vector<std::string> errors;
  for (const Message& m : cut.messages) {
    if (m.kind == kPatchMessageError)
      errors.push_back(m.text);
  }
  // The data error alone: ApplyPayload adds the general failure text only for kFailed, and a
  // section that could not be read returns kUnread.
  EXPECT_EQ(errors, std::vector<std::string>{"读取UpdateSec Data出错"});
  EXPECT_FALSE(fs::exists(game_ / "after.txt"));

  // The second run starts on the game as the failed run left it, which shows that the cut file is
  // rewritten from its beginning.
  WriteTestFile(file, whole);
  RecordingCallback callback;
  UpdateFileMemory memory;
  ASSERT_TRUE(ApplyUpdateFile(kFile, 0x01020003, download_.string(), game_.string() + "/",
                              &callback, &memory));
  EXPECT_TRUE(is_zeros(game_ / "big" / "zeros.bin"));
  EXPECT_EQ(ReadFile(game_ / "after.txt"), "after");
  // A piece of the file, and the decompressor's own bound (at most 10 blocks
  // of 900 kB before their run-length stage), not the 64 MiB.
  EXPECT_LE(memory.section_buffer_bytes, 2u << 20);
  // Both limits leave room: 2 MiB for pieces of 1 MiB, and 16777216 bytes where ten blocks of 900
  // kB make 9000000.
  EXPECT_LE(memory.decoded_block_bytes, 16u << 20);
  // An added file passes through SetNewFileLength with its data size as the new length. Equal
  // numbers show that all the pieces were written and nothing is left to cut.
  const Message info{kPatchMessageInfo, "new_file_len: 67108864 67108864 \n"};
  EXPECT_NE(std::find(callback.messages.begin(), callback.messages.end(), info),
            callback.messages.end());
}

// Modify sections larger than one piece, applied as their pieces arrive:
// record headers and record bytes split over piece boundaries in every way
// the sizes allow. The file ends as the edits describe, byte for byte; only
// a section of at most one piece is read whole.
TEST_F(UpdateFileApplierTest, LargeModifySectionsAreAppliedInPieces) {
  // Short names for the table: a piece is 1048576 bytes and a record header 8. A record with n
  // bytes therefore fills a piece exactly when n is P - H.
  constexpr uint32_t P = kUpdateDataPieceSize;
  constexpr uint32_t H = kUpdateEditHeaderSize;
  struct Record {
    uint32_t skip;
    uint32_t n;
  };
  struct PieceCase {
    const char* title;
    std::vector<Record> records;  // their offsets in the section data noted
    // The default is longer than any file here, and since a new length only ever shortens, it
    // means "do not cut".
    uint32_t new_length = UINT32_MAX;
  };
  // The last two rows lie on either side of the limit in ApplySection: 8 + (P - 7) = P + 1 bytes
  // are streamed, 8 + (P - 8) = P bytes are read whole.
  const PieceCase cases[] = {
      // Headers at 0, P - 3 (split 3 + 5), P + 105.
      {"a header split 3 + 5 over a boundary", {{0, P - H - 3}, {17, 100}, {0, 5000}}},
      // Headers at 0, P (on the boundary), 2P - 5 (split 5 + 3).
      {"a header on a boundary, then one split 5 + 3", {{4, P - H}, {0, P - H - 5}, {9, 300}}},
      // Bytes from 8 to 2P + 13 over two boundaries; header at 2P + 13.
      {"one record's bytes over two boundaries", {{0, 2 * P + 5}, {1, 1}}},
      {"records of a piece and a few bytes more or less",
       {{0, P - 1}, {3, P + 1}, {0, P}, {2, P - 7}}},
      // Header at P of an empty record, then one at P + 8.
      {"an empty record on a boundary, the file then cut",
       {{0, P - H}, {5, 0}, {0, 10}},
       P + 100},
      {"one byte more than a piece is streamed", {{6, P - H + 1}}},
      {"exactly one piece is read whole", {{6, P - H}}},
  };
  // Three pieces long, so that one row, whose edits end at 4P - 2, has to extend the file, while
  // the others leave old bytes behind their edits that must survive or be cut.
  const std::string old_content = qv_test::NoiseBytes(3 * P, 8);
  const std::string noise = qv_test::NoiseBytes(4 * P + 64, 9);

  int round = 0;
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove_all(game_);
    fs::create_directories(game_);
    WriteTestFile(game_ / "m.bin", old_content);
    std::vector<UpdateEdit> edits;
    // Built up beside the edits by the plain rules, in memory and without pieces, so it does not
    // share the code under test.
    std::string expected = old_content;
    uint64_t position = 0, covered = 0, data_size = 0;
    size_t from = static_cast<size_t>(round++) * 7;  // each case's bytes differ
    for (const Record& r : c.records) {
      ASSERT_LE(from + r.n, noise.size());
      const std::string_view bytes = std::string_view(noise).substr(from, r.n);
      // Moves the window by 1 to 64 bytes per record. The records may overlap in the noise, yet
      // neighbours differ, so bytes taken from the wrong record or offset show up.
      from += r.n % 64 + 1;
      edits.push_back({r.skip, bytes});
      position += r.skip;
      // An edit past the end fills the gap with zeros, as the file on the disk must.
      if (expected.size() < position + r.n)
        expected.resize(position + r.n, '\0');
      expected.replace(position, r.n, bytes);
      position += r.n;
      // Skipped bytes count too, as in the "edit file len" message. The cast makes the sum 64 bits
      // wide.
      covered += static_cast<uint64_t>(r.skip) + r.n;
      data_size += H + r.n;
    }
    // Shortens only. In the row with P + 100 the edits end at P + 7, so the 93 old bytes after
    // them must stay.
    if (expected.size() > c.new_length)
      expected.resize(c.new_length);
    {
      UpdateFileWriter writer;
      ASSERT_TRUE(writer.Open((download_ / kFile).string(), PackPatchVersion("1.2.3")));
      ASSERT_TRUE(writer.AddModifySection("m.bin", c.new_length, edits));
      ASSERT_TRUE(writer.AddAddSection("/after.txt", "after"));
      ASSERT_TRUE(writer.Finish());
    }

    RecordingCallback callback;
    UpdateFileMemory memory;
    ASSERT_TRUE(ApplyUpdateFile(kFile, 0x01020003, download_.string(), game_.string() + "/",
                                &callback, &memory));
    const std::optional<std::string> result = ReadFile(game_ / "m.bin");
    ASSERT_TRUE(result);
    // Sizes are compared first and the contents only as true or false, which keeps megabytes of
    // noise out of a failure message.
    EXPECT_EQ(result->size(), expected.size());
    EXPECT_TRUE(*result == expected) << "the file differs from its edits";
    EXPECT_EQ(ReadFile(game_ / "after.txt"), "after");
    // A streamed section holds one piece; one read whole holds its size.
    EXPECT_EQ(memory.section_buffer_bytes <= P, data_size > P) << memory.section_buffer_bytes;
    // std::search wants the two lines next to each other. An empty record counts as one of the
    // records, since the expected number is the length of the list.
    const std::vector<Message> lines = {
        {kPatchMessageInfo, "共有" + std::to_string(c.records.size()) + "段被修改\n"},
        {kPatchMessageInfo, "edit file len " + std::to_string(covered) + "\n"}};
    const auto at = std::search(callback.messages.begin(), callback.messages.end(),
                                lines.begin(), lines.end());
    EXPECT_NE(at, callback.messages.end());
  }
}

// A streamed modify section whose data ends inside its last record is
// damaged like a small one, but is found so only at its end: its earlier
// records are on the disk by then, and the file fails there.
TEST_F(UpdateFileApplierTest, StreamedModifySectionCutInsideARecordFails) {
  constexpr uint32_t P = kUpdateDataPieceSize;
  // With its 8-byte header this record alone is P + 8 bytes, larger than a piece, so the section
  // is streamed whatever follows it.
  const std::string first = qv_test::NoiseBytes(P, 10);
  const struct {
    const char* title;
    // The first row promises 100 bytes and brings 50; the second brings the skip and two of the
    // four length bytes, 6 of the 8 header bytes.
    std::string last;  // the last, incomplete record
  } cases[] = {
      {"inside the record's bytes", LE32(3) + LE32(100) + std::string(50, 'z')},
      {"inside the record's header", LE32(3) + std::string("\x05\x00", 2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fs::remove_all(game_);
    fs::create_directories(game_);
    WriteTestFile(game_ / "b.bin", std::string(P + 200, 'o'));
    const std::string data = Edit(0, first) + c.last;
    {
      UpdateFileWriter writer;
      ASSERT_TRUE(writer.Open((download_ / kFile).string(), PackPatchVersion("1.2.3")));
      // The section's own length is honest, so the reader delivers everything without an error and
      // the damage lies in the edit records alone.
      ASSERT_TRUE(writer.WritePayload(RawSection(kUpdateSecModify, P + 200, 6,
                                                 std::string("b.bin", 6),
                                                 static_cast<uint32_t>(data.size()), data)));
      ASSERT_TRUE(writer.AddAddSection("/after.txt", "after"));
      ASSERT_TRUE(writer.Finish());
    }
    RecordingCallback callback;
    EXPECT_FALSE(
        ApplyUpdateFile(kFile, 0x01020003, download_.string(), game_.string() + "/", &callback));
    std::vector<std::string> errors;
    for (const Message& m : callback.messages) {
      if (m.kind == kPatchMessageError)
        errors.push_back(m.text);
    }
    // Here the applier finds the fault itself, so its message is followed by the general failure
    // text, unlike in the run whose payload was cut.
    EXPECT_EQ(errors, (std::vector<std::string>{"patch1.2.3.tw2 含有损坏的修改节: b.bin\n",
                                                kSecFailed}));
    const std::optional<std::string> result = ReadFile(game_ / "b.bin");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->compare(0, P, first) == 0) << "the first record is not on the disk";
    // The size stays as it was: the broken record starts at P + 3, and even its 50 bytes would end
    // at P + 53, short of the old end at P + 200.
    EXPECT_EQ(result->size(), P + 200u);
    EXPECT_FALSE(fs::exists(game_ / "after.txt"));
  }
}

// Without a callback the same texts reach standard output, with the two
// directories, and the result does not change; applying again converges.
TEST_F(UpdateFileApplierTest, NullCallbackWritesStandardOutputAndRepeats) {
  WriteTestFile(game_ / "t.bin", kTwenty);
  UpdateFileWriter writer;
  ASSERT_TRUE(writer.Open((download_ / kFile).string(), PackPatchVersion("1.2.3")));
  const UpdateEdit edits[] = {{5, "12"}, {0, "345"}};
  ASSERT_TRUE(writer.AddModifySection("t.bin", 8, edits));
  ASSERT_TRUE(writer.AddAddSection("/n.txt", "new"));
  ASSERT_TRUE(writer.Finish());

  // The second round starts from the eight bytes "abcde123". The edits write "12345" from offset
  // 5, which extends the file to ten bytes, and the new length cuts it back to the same eight.
  for (int round = 0; round < 2; ++round) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(
        ApplyUpdateFile(kFile, 0x01020003, download_.string(), game_.string() + "/", nullptr));
    const std::string out = testing::internal::GetCapturedStdout();
    // Requires the output to begin with this text. The version message carries no newline, so the
    // download directory follows it directly; the directories bring their own.
    EXPECT_EQ(out.find("更新版本patch1.2.3.tw2" + download_.string() + "\n" + game_.string() +
                       "/\nGetUpdateSec t.bin, len 21\n"),
              0u)
        << out;
    EXPECT_NE(out.find("[添加节]文件名:" + game_.string() + "/n.txt\n"), std::string::npos);
    // The closing success message is meant for a callback and is not printed, so without one the
    // return value is what tells of success.
    EXPECT_EQ(out.find("更新完成"), std::string::npos);
    EXPECT_EQ(ReadFile(game_ / "t.bin"), kEditedTwenty.substr(0, 8));
    EXPECT_EQ(ReadFile(game_ / "n.txt"), "new");
  }

  testing::internal::CaptureStdout();
  // Expects 1.2.4 from a file stamped 1.2.3. Neither error text ends in a newline, so the two run
  // together in the output.
  EXPECT_FALSE(
      ApplyUpdateFile(kFile, 0x01020004, download_.string(), game_.string() + "/", nullptr));
  EXPECT_NE(
      testing::internal::GetCapturedStdout().find("patch1.2.3.tw2 版本号不正确!bzh open error"),
      std::string::npos);
}

}  // namespace
