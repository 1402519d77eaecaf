// The window's place kept between runs: its line read back, damaged lines refused, a
// place from another screen brought into this one's work area.
#include <gtest/gtest.h>

#include "player/window_memory.h"

namespace zarn::player {
namespace {

TEST(WindowMemory, LinesReadBackAndBadOnesAreRefused) {
  ScreenArea area;
  ASSERT_TRUE(ReadWindowPlace(WindowPlaceLine({-40, 30, 640, 480}), &area));
  EXPECT_EQ(area.x, -40);
  EXPECT_EQ(area.y, 30);
  EXPECT_EQ(area.width, 640);
  EXPECT_EQ(area.height, 480);
  for (const char* bad : {"", "1 2 3", "1 2 640 480 5", "a 2 640 480", "0 0 8 480", "0 0 640 99999",
                          "99999999 0 640 480", "0 0 640 480x", "1 2 640 48\n0"}) {
    EXPECT_FALSE(ReadWindowPlace(bad, &area)) << bad;
  }
}

TEST(WindowMemory, APlaceIsBroughtIntoTheWorkArea) {
  const ScreenArea work{0, 24, 1280, 776};
  const struct {
    ScreenArea kept, placed;
  } cases[] = {
      {{100, 100, 640, 480}, {100, 100, 640, 480}},  // inside: as it was
      {{2000, 900, 640, 480}, {640, 320, 640, 480}},  // off a larger screen: moved in
      {{-50, 0, 1920, 1080}, {0, 24, 1280, 776}},     // larger than the area: as large as it
  };
  for (const auto& c : cases) {
    const ScreenArea a = WithinWorkArea(c.kept, work);
    EXPECT_EQ(a.x, c.placed.x);
    EXPECT_EQ(a.y, c.placed.y);
    EXPECT_EQ(a.width, c.placed.width);
    EXPECT_EQ(a.height, c.placed.height);
  }
}

}  // namespace
}  // namespace zarn::player
