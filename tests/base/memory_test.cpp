/*
 * Checks two services: an allocator that keeps bookkeeping bytes just in front of the address it
 * returns, and a last-error text that is kept between calls. The allocation test reads those bytes
 * directly, and the text test empties the kept text again before it ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/memory.h"

namespace zarn {
namespace {

TEST(Allocate, BlocksAreAlignedAndRecordTheirDistance) {
  for (std::uint32_t size : {1u, 2u, 31u, 32u, 33u, 4095u, 65536u, 1000001u}) {
    auto* p = static_cast<unsigned char*>(Allocate(size));
    ASSERT_NE(p, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 32, 0u) << size;
    // The range 33 to 64 holds 32 values, one for each remainder an address can have modulo 32, so
    // one byte is enough for the distance.
    EXPECT_GE(p[-1], 33) << size;
    EXPECT_LE(p[-1], 64) << size;
    EXPECT_EQ(p[-2], 0) << size;
    std::memset(p, 0xA5, size);  // the whole block is usable
    Free(p);
  }
}

TEST(Allocate, RefusesImpossibleSizes) {
  EXPECT_EQ(Allocate(0), nullptr);
  EXPECT_EQ(Allocate(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(Allocate(0xFFFFFFF0u), nullptr);  // would wrap the underlying request
  Free(nullptr);
}

TEST(LastErrorText, KeepsAtMost255Characters) {
  SetLastErrorText("");
  EXPECT_STREQ(GetLastErrorText(), "");
  SetLastErrorText("Not a Zarn file.");
  EXPECT_STREQ(GetLastErrorText(), "Not a Zarn file.");
  std::string longText(300, 'x');
  SetLastErrorText(longText.c_str());
  EXPECT_EQ(std::string(GetLastErrorText()), std::string(255, 'x'));
  SetLastErrorText("");
}

}  // namespace
}  // namespace zarn
