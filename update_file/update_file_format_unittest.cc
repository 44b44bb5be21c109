/*
 * Pins how PackPatchVersion packs its fields: 300 keeps only its low 8 bits (0x2C), and a fourth
 * number is ignored.
 */
#include "update_file/update_file_format.h"

#include <gtest/gtest.h>

namespace {

TEST(UpdateFileFormatTest, PackPatchVersion) {
  EXPECT_EQ(0x01020003u, PackPatchVersion("1.2.3"));
  EXPECT_EQ(0x2C020003u, PackPatchVersion("300.2.3"));
  EXPECT_EQ(0x01000000u, PackPatchVersion("1.2"));
  EXPECT_EQ(0x0102FFFFu, PackPatchVersion("1.2.65535.7"));
  EXPECT_EQ(0x01000000u, PackPatchVersion("junk"));
}

}  // namespace
