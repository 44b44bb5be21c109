/*
 * Checks that a load which fails, because the file is absent or holds plain text instead of a
 * library, returns null and an error that names the file.
 */
#include "platform/loadable_library.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/local_http_server.h"

namespace platform {
namespace {

TEST(LoadableLibraryTest, WhatCannotBeLoadedSaysWhy) {
  qv_test::ScopedTempDir temp;
  std::ofstream(temp.path() / "not_a_library.so") << "text";
  for (const char* name : {"missing.so", "not_a_library.so"}) {
    std::string error;
    EXPECT_EQ(LoadableLibrary::Load(temp.path() / name, &error), nullptr) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace platform
