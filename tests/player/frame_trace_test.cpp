/*
 * Checks that the luma checksum covers the visible picture of the current plane set alone, and
 * that a trace adds its movie, frame and exit lines to the end of a file that already has text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "player/frame_trace.h"

namespace zarn::player {
namespace {

TEST(PlayerFrameTrace, LumaCropsToThePictureAndAppendsLines) {
  // A 5 x 3 picture in planes of pitch 16 and 16 rows; the newest is plane set 1.
  std::vector<std::uint8_t> older(16 * 16 * 2, 0), newest(16 * 16 * 2, 0xEE);
  std::vector<std::uint8_t> expected;
  for (std::uint32_t y = 0; y < 3; ++y) {
    for (std::uint32_t x = 0; x < 5; ++x) {
      // Row 2, column 3 holds 13 and sits at index 2 * 16 + 3 = 35. The 0xEE left in columns 5 to
      // 15 would change the CRC if the pitch were taken for the width.
      newest[y * 16 + x] = static_cast<std::uint8_t>(y * 5 + x);
      expected.push_back(static_cast<std::uint8_t>(y * 5 + x));
    }
  }
  Movie movie{};
  movie.picture.planeSets[0] = older.data();
  movie.picture.planeSets[1] = newest.data();
  movie.picture.currentPlaneSet = 1;
  movie.file.frameWidth = 5;
  movie.file.frameHeight = 3;
  movie.picture.lumaPitch = 16;
  movie.picture.lumaRows = 16;
  movie.schedule.shownFrame = 7;
  EXPECT_EQ(LumaCrc(movie), Crc32(expected.data(), expected.size()));

  const auto path = (std::filesystem::temp_directory_path() / "zarn_player_trace_test.txt").string();
  std::remove(path.c_str());
  {
    // The temporary stream closes at the end of this statement, so its line is on disk before the
    // trace opens the same path.
    std::ofstream(path) << "before\n";
    FrameTrace trace;
    ASSERT_TRUE(trace.Open(path.c_str()));
    trace.MovieOpened("intro.zrn");
    trace.FramePresented(movie);
    trace.Exit(1);
  }
  std::stringstream read;
  read << std::ifstream(path).rdbuf();
  char crc[16];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(expected.data(), expected.size()));
  EXPECT_EQ(read.str(), std::string("before\nmovie intro.zrn\nframe 7 ") + crc + "\nexit 1\n");
  std::remove(path.c_str());

  FrameTrace none;
  EXPECT_TRUE(none.Open(nullptr));
  EXPECT_TRUE(none.Open(""));
  EXPECT_FALSE(none.active());
  none.Exit(0);  // nothing to write to
}

}  // namespace
}  // namespace zarn::player
