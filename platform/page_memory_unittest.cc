/*
 * Checks that blocks of one and three 2 MiB units come back aligned, zeroed at both ends and
 * writable throughout, and that freeing null with size 0 is accepted.
 */
#include "platform/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

TEST(PageMemoryTest, AlignedZeroedAndWritable) {
  constexpr size_t kAlignment = 2u << 20;
  for (size_t size : {kAlignment, 3 * kAlignment}) {
    auto* memory = static_cast<uint8_t*>(AllocateHugePageMemory(size, kAlignment));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % kAlignment, 0u);
    EXPECT_EQ(memory[0], 0);
    EXPECT_EQ(memory[size - 1], 0);
    // Touches every page, so a block shorter than promised would fault here.
    std::memset(memory, 0xAB, size);
    EXPECT_EQ(memory[size / 2], 0xAB);
    FreeHugePageMemory(memory, size);
  }
  FreeHugePageMemory(nullptr, 0);
}

}  // namespace
}  // namespace platform
