#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "player/player.h"
#include "player/target_size.h"

namespace zarn::player {
namespace {

struct Case {
  std::int32_t w, wd, h, hd;  // /W and /H ratios
  std::uint32_t movieFlags;
  std::uint32_t targetWidth, targetHeight, mode, displayFlags;
};

// The /W and /H ratios on an 800 x 600 screen.
PlayerOptions Stretched(std::int32_t w, std::int32_t wd, std::int32_t h, std::int32_t hd) {
  PlayerOptions o;
  o.stretchWidthNumerator = w;
  o.stretchWidthDenominator = wd;
  o.stretchHeightNumerator = h;
  o.stretchHeightDenominator = hd;
  o.screenWidth = 800;
  o.screenHeight = 600;
  return o;
}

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
    std::uint32_t flags = 0x2;  // the blit style stays
    const TargetSize t = ResolveTargetSize(Stretched(c.w, c.wd, c.h, c.hd), 320, 240, c.movieFlags, flags);
    EXPECT_EQ(t.width, c.targetWidth) << c.w << " " << c.h;
    EXPECT_EQ(t.height, c.targetHeight) << c.w << " " << c.h;
    EXPECT_EQ(t.doublingMode, c.mode) << c.w << " " << c.h;
    EXPECT_EQ(flags, c.displayFlags | 0x2) << c.w << " " << c.h;
  }
}

// Switches that ask for more than any screen shows (800 x 600 here: at most 1600 x 1200,
// or the movie's own size) are brought within it; both sides asked for keep their shape.
TEST(PlayerTargetSize, TargetsBeyondTheScreenAreBroughtWithinIt) {
  struct Bounded {
    std::int32_t w, wd, h, hd;
    std::uint32_t movieWidth, movieHeight;
    std::uint32_t targetWidth, targetHeight, displayFlags;
  };
  const Bounded cases[] = {
      {100000, 1, 100000, 1, 320, 240, 1200, 1200, 0x40000000 | 0x08000000},
      {-300, 1, -300, 1, 320, 240, 1600, 1200, 0x80000000u | 0x08000000u},  // five times, shape kept
      {0, 0, -9999999, 1, 320, 240, 320, 1200, 0x08000000},                 // height alone
      {-2147483647 - 1, 1, -1, 1, 320, 240, 1600, 1, 0x80000000u | 0x02000000},  // shape kept to the end
      {-2, 1, -2, 1, 1000, 1000, 1200, 1200, 0x40000000 | 0x04000000},      // twice would pass 1200
      {-2, 1, 0, 0, 4096, 64, 4096, 64, 0},                                 // the movie's own size stays
      {100000, 1, 0, 0, 4096, 64, 4096, 64, 0},
  };
  for (const Bounded& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " " + std::to_string(c.h) + " on " + std::to_string(c.movieWidth));
    std::uint32_t flags = 0x2;
    const TargetSize t = ResolveTargetSize(Stretched(c.w, c.wd, c.h, c.hd), c.movieWidth, c.movieHeight, 0, flags);
    EXPECT_EQ(t.width, c.targetWidth);
    EXPECT_EQ(t.height, c.targetHeight);
    EXPECT_EQ(t.doublingMode, 0u);
    EXPECT_EQ(flags, c.displayFlags | 0x2);
  }
}

// The largest picture the player opens, from its environment variable.
TEST(PlayerMaxPixels, APixelCountOrWidthByHeight) {
  const std::pair<const char*, std::uint32_t> cases[] = {
      {"4096", 4096},    {"64x63", 4032},       {"16384x16384", 268435456}, {"16385x16384", 0},
      {"0", 0},          {"x5", 0},             {"5x", 0},                  {"-1", 0},
      {"12 ", 0},        {"", 0},               {"99999999999999999999", 0}, {"1x1x1", 0},
  };
  for (const auto& [text, pixels] : cases) EXPECT_EQ(ParseMaxPixels(text), pixels) << text;
  EXPECT_EQ(ParseMaxPixels(nullptr), 0u);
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
