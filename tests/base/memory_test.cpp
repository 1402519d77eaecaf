#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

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

// A caller's allocator that hands out blocks at odd addresses, to show that the block
// is aligned all the same and goes back to it whoever frees it.
struct OddAllocator {
  int taken = 0;
  int given = 0;
  static void* Take(void* context, std::size_t bytes) {
    auto* self = static_cast<OddAllocator*>(context);
    ++self->taken;
    return static_cast<unsigned char*>(std::malloc(bytes + 3)) + 3;
  }
  static void Give(void* context, void* block) {
    auto* self = static_cast<OddAllocator*>(context);
    ++self->given;
    std::free(static_cast<unsigned char*>(block) - 3);
  }
};

TEST(Allocate, ACallersAllocatorGetsItsBlocksBack) {
  OddAllocator odd;
  const Allocator allocator{OddAllocator::Take, OddAllocator::Give, &odd};
  for (std::uint32_t size : {1u, 31u, 4096u}) {
    auto* block = static_cast<unsigned char*>(Allocate(&allocator, size));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 32, 0u);
    EXPECT_GE(block[-1], 33);
    EXPECT_LE(block[-1], 64);
    EXPECT_EQ(block[-2], 1);  // a caller's memory
    std::memset(block, 0xA5, size);
    Free(block);
  }
  EXPECT_EQ(odd.taken, 3);
  EXPECT_EQ(odd.given, 3);
  // An allocator without functions is no allocator: the system's memory serves.
  const Allocator empty{};
  void* block = Allocate(&empty, 16);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(block)[-2], 0);
  Free(block);
  EXPECT_EQ(Allocate(&allocator, 0), nullptr);
  EXPECT_EQ(odd.taken, 3);
}

TEST(LastErrorText, IsEachThreadsOwn) {
  SetLastErrorText("here");
  std::thread([] {
    EXPECT_STREQ(GetLastErrorText(), "");
    SetLastErrorText("there");
  }).join();
  EXPECT_STREQ(GetLastErrorText(), "here");
  SetLastErrorText("");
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
