#include <gtest/gtest.h>

#include <climits>

#include "player/stretch.h"

namespace zarn::player {
namespace {

TEST(PlayerResolveStretch, TargetSizeAndStretchClass) {
  struct Case {
    std::int32_t a, b;
    std::uint32_t movie, screen, unit;
    std::uint32_t target, flags;
  };
  constexpr std::uint32_t W = kStretchWidthUnit;
  constexpr std::uint32_t H = kStretchHeightUnit;
  const Case cases[] = {
      {0, 0, 640, 1920, W, 640, 0},               // no stretch
      {5, 0, 640, 1920, W, 640, 0},               // a zero denominator is no stretch
      {640, 1, 640, 1920, W, 640, 0},             // the same size
      {1281, 2, 640, 1920, W, 640, 0},            // integer division
      {320, 1, 640, 1920, W, 320, 0x20000000},    // shrink by a whole factor
      {500, 1, 640, 1920, W, 500, 0x10000000},    // shrink
      {1000, 1, 640, 1920, W, 1000, 0x40000000},  // enlarge
      {1280, 1, 640, 1920, W, 1280, 0x80000000},  // enlarge by a whole factor
      {-1, 1, 640, 1920, W, 1920, 0x80000000},    // the screen width, 3 x 640
      {-1, 1, 640, 1366, W, 1366, 0x40000000},
      {-2, 1, 640, 1920, W, 1280, 0x80000000},    // a scale factor
      {-3, 2, 640, 1920, W, 960, 0x40000000},
      {-1, 2, 640, 1920, W, 320, 0x20000000},
      {-1, 3, 640, 1920, W, 213, 0x10000000},
      {-2, 1, 480, 1080, H, 960, 0x08000000},
      {600, 1, 480, 1080, H, 600, 0x04000000},
      {240, 1, 480, 1080, H, 240, 0x02000000},
      {300, 1, 480, 1080, H, 300, 0x01000000},
      {-1, 1, 480, 1080, H, 1080, 0x04000000},
      {1, 2, 640, 1920, W, 640, 0},               // zero pixels is no target
      {INT32_MIN, 1, 640, 1920, W, 0xFFFFFFFF, 0x40000000},  // held at 32 bits
  };
  for (const Case& c : cases) {
    std::uint32_t flags = 0;
    EXPECT_EQ(ResolveStretch(c.a, c.b, c.movie, flags, c.unit, c.screen), c.target) << c.a << "/" << c.b;
    EXPECT_EQ(flags, c.flags) << c.a << "/" << c.b;
  }
}

TEST(PlayerResolveStretch, AddsToTheDisplayFlags) {
  std::uint32_t flags = 0x800002;
  std::uint32_t width = ResolveStretch(-2, 1, 320, flags, kStretchWidthUnit, 1024);
  std::uint32_t height = ResolveStretch(-2, 1, 240, flags, kStretchHeightUnit, 768);
  EXPECT_EQ(width, 640u);
  EXPECT_EQ(height, 480u);
  EXPECT_EQ(flags, 0x800002u | 0x80000000u | 0x08000000u);
}

}  // namespace
}  // namespace zarn::player
