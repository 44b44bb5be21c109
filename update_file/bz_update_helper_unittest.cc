#include "update_file/bz_update_helper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/local_http_server.h"
#include "update_file/patch_reporter.h"
#include "update_file/update_file_writer.h"

namespace {

namespace fs = std::filesystem;

class BzUpdateHelperTest : public ::testing::Test {
 protected:
  std::string Path() const { return (temp_.path() / "patch1.2.3.tw2").string(); }

  qv_test::ScopedTempDir temp_;
  PatchReporter quiet_{nullptr, /*to_stdout=*/false};
};

// A section bigger than one decompressor read comes back whole, the header
// and the tail are reported as read.
TEST_F(BzUpdateHelperTest, LargeSectionHeaderAndTail) {
  std::string big((17u << 20) + 5, '\0');
  uint32_t x = 12345;
  for (char& c : big) {
    x = x * 1103515245 + 12345;
    c = static_cast<char>('a' + (x >> 16) % 16);
  }
  UpdateFileWriter writer;
  ASSERT_TRUE(writer.Open(Path(), 0x01020003, 1));
  ASSERT_TRUE(writer.AddAddSection("/big.pak", big));
  ASSERT_TRUE(writer.AddAddSection("/small", "s"));
  ASSERT_TRUE(writer.Finish(std::string(12, '\x7f')));

  BzUpdateHelper helper(&quiet_);
  ASSERT_TRUE(helper.Open(0x01020003, "patch1.2.3.tw2", Path()));
  EXPECT_EQ(helper.magic(), kUpdateFileMagic);
  EXPECT_EQ(helper.version_stamp(), 0x01020003u);
  EXPECT_EQ(helper.reserved(), 0u);
  const UpdateSec* section = helper.GetUpdateSec();
  ASSERT_TRUE(section);
  EXPECT_EQ(section->kind, kUpdateSecAdd);
  EXPECT_EQ(section->name, "/big.pak");
  ASSERT_EQ(section->data_size, big.size());
  EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(section->data), big.size()) == big);
  section = helper.GetUpdateSec();
  ASSERT_TRUE(section);
  EXPECT_EQ(section->name, "/small");
  EXPECT_FALSE(helper.GetUpdateSec());
  EXPECT_TRUE(helper.finished());
  EXPECT_EQ(helper.tail_size(), 12u);
  EXPECT_EQ(helper.error_text(), "");
}

// Past the size limit a section is refused before its data is read, as one
// that cannot be held.
TEST_F(BzUpdateHelperTest, SectionSizeLimit) {
  UpdateFileWriter writer;
  ASSERT_TRUE(writer.Open(Path(), 7));
  ASSERT_TRUE(writer.AddAddSection("/a", std::string(100, 'a')));
  ASSERT_TRUE(writer.AddAddSection("/b", std::string(101, 'b')));
  ASSERT_TRUE(writer.Finish());

  BzUpdateHelper helper(&quiet_);
  helper.set_max_section_size(16 + 3 + 100);
  ASSERT_TRUE(helper.Open(7, "f", Path()));
  ASSERT_TRUE(helper.GetUpdateSec());
  EXPECT_FALSE(helper.GetUpdateSec());
  EXPECT_FALSE(helper.finished());
  EXPECT_EQ(helper.error_text(), "内存不足, 读取UpdateSec Data出错");
}

// Fourteen bytes after the last section are no tail: thirteen are read as the
// head of another section (here one with s = 0, which is refused).
TEST_F(BzUpdateHelperTest, LongTailIsAHead) {
  UpdateFileWriter writer;
  ASSERT_TRUE(writer.Open(Path(), 7));
  ASSERT_TRUE(writer.AddAddSection("/a", "a"));
  ASSERT_TRUE(writer.Finish(std::string(14, '\0')));

  BzUpdateHelper helper(&quiet_);
  ASSERT_TRUE(helper.Open(7, "f", Path()));
  ASSERT_TRUE(helper.GetUpdateSec());
  EXPECT_FALSE(helper.GetUpdateSec());
  EXPECT_FALSE(helper.finished());
  EXPECT_EQ(helper.error_text(), "读取UpdateSec 名称出错");
}

}  // namespace
