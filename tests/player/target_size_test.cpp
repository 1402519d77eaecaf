#include <gtest/gtest.h>

#include "player/target_size.h"

namespace zarn::player {
namespace {

struct Case {
  std::int32_t w, wd, h, hd;  // /W and /H ratios
  std::uint32_t movieFlags;
  std::uint32_t targetWidth, targetHeight, mode, displayFlags;
};

TEST(PlayerTargetSize, WholeDoublingGoesToTheConverters) {
  const Case cases[] = {
      {0, 0, 0, 0, 0, 320, 240, 0, 0},                                   // no stretch
      {640, 1, 480, 1, 0, 640, 480, 4, 0},                               // twice both: mode 4, no classes
      {-2, 1, -2, 1, 0, 640, 480, 4, 0},                                 // the same as factors
      {0, 0, 480, 1, 0, 320, 480, 1, 0},                                 // twice the height: mode 1
      {640, 1, 0, 0, 0, 640, 240, 3, 0},                                 // twice the width: mode 3
      {960, 1, 720, 1, 0, 960, 720, 0, 0x80000000u | 0x08000000u},       // three times stays a stretch
      {640, 1, 720, 1, 0, 640, 720, 0, 0x80000000u | 0x08000000u},       // twice and three times
      {640, 1, 480, 1, 0x20000000, 640, 480, 0, 0x80000000u | 0x08000000u},  // the movie has a mode
      {160, 1, 0, 0, 0, 160, 240, 0, 0x20000000},                        // shrink
      {-1, 1, -1, 1, 0, 800, 600, 0, 0x40000000 | 0x04000000},           // the screen
  };
  for (const Case& c : cases) {
    PlayerOptions o;
    o.stretchWidthNumerator = c.w;
    o.stretchWidthDenominator = c.wd;
    o.stretchHeightNumerator = c.h;
    o.stretchHeightDenominator = c.hd;
    o.screenWidth = 800;
    o.screenHeight = 600;
    std::uint32_t flags = 0x2;  // the blit style stays
    const TargetSize t = ResolveTargetSize(o, 320, 240, c.movieFlags, flags);
    EXPECT_EQ(t.width, c.targetWidth) << c.w << " " << c.h;
    EXPECT_EQ(t.height, c.targetHeight) << c.w << " " << c.h;
    EXPECT_EQ(t.doublingMode, c.mode) << c.w << " " << c.h;
    EXPECT_EQ(flags, c.displayFlags | 0x2) << c.w << " " << c.h;
  }
}

TEST(PlayerTargetSize, DoublingChangesTheMovie) {
  struct Expect {
    std::uint32_t mode, width, height, flags;
  };
  for (const Expect& e : {Expect{0, 320, 240, 0x20000}, Expect{1, 320, 480, 0x10020000},
                          Expect{3, 640, 240, 0x30020000}, Expect{4, 640, 480, 0x40020000}}) {
    std::uint32_t w = 320, h = 240;
    OpenFlags flags = 0x20000;  // Grayscale stays
    ApplyDoubling(e.mode, w, h, flags);
    EXPECT_EQ(w, e.width);
    EXPECT_EQ(h, e.height);
    EXPECT_EQ(flags, e.flags);
  }
}

}  // namespace
}  // namespace zarn::player
