#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "player/player_icon.h"

namespace zarn::player {
namespace {

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The Windows resources are the pictures drawn here (zarnplay_write_icons writes them).
TEST(PlayerIcon, ResourceFilesAreTheDrawnPictures) {
  EXPECT_EQ(ReadFile(ZARN_SOURCE_DIR "/player/win32/zarnplay.ico"), IconFileBytes());
  EXPECT_EQ(ReadFile(ZARN_SOURCE_DIR "/player/win32/blank.cur"), BlankCursorFileBytes());
}

TEST(PlayerIcon, FilesHoldOneImageWithItsMask) {
  const std::vector<std::uint8_t> icon = IconFileBytes();
  ASSERT_EQ(icon.size(), 6u + 16 + 40 + 32 * 32 * 4 + 32 * 4);
  EXPECT_EQ(icon[2], 1);    // an icon
  EXPECT_EQ(icon[36], 32);  // a 32-bit image...
  EXPECT_EQ(icon[30], 64);  // ...as tall as image and mask together
  const std::vector<std::uint8_t> cursor = BlankCursorFileBytes();
  ASSERT_EQ(cursor.size(), 6u + 16 + 40 + 8 + 2 * 128);
  EXPECT_EQ(cursor[2], 2);  // a cursor
  for (std::size_t i = cursor.size() - 256; i < cursor.size() - 128; ++i) EXPECT_EQ(cursor[i], 0x00);
  for (std::size_t i = cursor.size() - 128; i < cursor.size(); ++i) EXPECT_EQ(cursor[i], 0xFF);
  // Corners are clear, the middle is drawn.
  EXPECT_EQ(IconPixel(0, 0) >> 24, 0u);
  EXPECT_EQ(IconPixel(16, 8) >> 24, 0xFFu);
}

// The icon theme's sizes are the same picture: at 32 the icon itself, enlarged by whole
// pixels, averaged when smaller.
TEST(PlayerIcon, ThemeSizesAreTheSamePicture) {
  const std::vector<std::uint32_t> same = ScaledIcon(32);
  const std::vector<std::uint32_t> doubled = ScaledIcon(64);
  const std::vector<std::uint32_t> half = ScaledIcon(16);
  ASSERT_EQ(same.size(), 32u * 32u);
  ASSERT_EQ(doubled.size(), 64u * 64u);
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      ASSERT_EQ(same[y * 32 + x], IconPixel(x, y));
      ASSERT_EQ(doubled[(2 * y + 1) * 64 + 2 * x], IconPixel(x, y));
    }
  }
  EXPECT_EQ(half[0] >> 24, 0u);             // a clear corner
  EXPECT_EQ(half[4 * 16 + 8], IconPixel(16, 8));  // inside the Z's top bar
}

}  // namespace
}  // namespace zarn::player
