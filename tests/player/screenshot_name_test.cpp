// Where the s key's picture goes: named for the movie and the frame's time.
#include <gtest/gtest.h>

#include "player/screenshot_name.h"

namespace zarn::player {
namespace {

TEST(ScreenshotName, TheMovieAndTheTimeWithoutItsExtension) {
  EXPECT_EQ(ScreenshotName("intro.zrn", 5200), "intro 0-05.2.png");
  EXPECT_EQ(ScreenshotName("clip", 3725000), "clip 1-02-05.0.png");
  EXPECT_EQ(ScreenshotName(".hidden", 0), ".hidden 0-00.0.png");
  EXPECT_EQ(FolderOf("/home/me/films/intro.zrn"), "/home/me/films");
  EXPECT_EQ(FolderOf("/intro.zrn"), "/");
  EXPECT_EQ(FolderOf("intro.zrn"), "");
  EXPECT_EQ(FolderOf("c:\\films\\intro.zrn"), "c:\\films");
}

}  // namespace
}  // namespace zarn::player
