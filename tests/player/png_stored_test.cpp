// The PNG the s key writes where no compression library is at hand: read back by libpng
// (where the build has it) pixel for pixel, at sizes that cross its row pieces and its
// stored blocks; a write that fails says so.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "player/png_stored.h"

#ifdef ZARN_TEST_LIBPNG
#include <png.h>
#endif

namespace zarn::player {
namespace {

std::vector<std::uint32_t> Pattern(std::int32_t pitch, std::int32_t height) {
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(pitch) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
  }
  return pixels;
}

TEST(StoredPng, ReadsBackAsWritten) {
#ifndef ZARN_TEST_LIBPNG
  GTEST_SKIP() << "no PNG reader in this build";
#else
  struct Case {
    std::int32_t width, height, pitch;
  };
  // One pixel; a row longer than the writer's piece of 256 pixels; rows crossing the
  // 65535-byte stored blocks (and a block boundary inside a row); a pitch wider than the row.
  const Case cases[] = {{1, 1, 1}, {300, 2, 300}, {200, 120, 200}, {7, 40000, 9}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    const std::vector<std::uint32_t> pixels = Pattern(c.pitch, c.height);
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(WriteStoredPng(file, pixels.data(), c.pitch, c.width, c.height));
    std::rewind(file);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_stdio(&image, file), 0) << image.message;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(c.width));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(c.height));
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> read(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr), 0) << image.message;
    std::size_t wrong = 0;
    for (std::int32_t y = 0; y < c.height; ++y) {
      for (std::int32_t x = 0; x < c.width; ++x) {
        const std::uint32_t p = pixels[static_cast<std::size_t>(y) * c.pitch + x];
        const png_byte* q = &read[(static_cast<std::size_t>(y) * c.width + x) * 3];
        if (q[0] != (p >> 16 & 0xFF) || q[1] != (p >> 8 & 0xFF) || q[2] != (p & 0xFF)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
    std::fclose(file);
  }
#endif
}

TEST(StoredPng, RefusesWhatItCannotWrite) {
  const std::vector<std::uint32_t> pixels = Pattern(4, 4);
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(WriteStoredPng(file, pixels.data(), 4, 0, 4));
  EXPECT_FALSE(WriteStoredPng(file, pixels.data(), 3, 4, 4)) << "a pitch shorter than the row";
  EXPECT_FALSE(WriteStoredPng(file, pixels.data(), 1 << 20, 1 << 20, 1 << 11)) << "larger than one data chunk";
  std::fclose(file);
  // A stream that takes no writes.
  std::FILE* readOnly = std::fopen(ZARN_SOURCE_DIR "/README.md", "rb");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_FALSE(WriteStoredPng(readOnly, pixels.data(), 4, 4, 4));
  std::fclose(readOnly);
}

}  // namespace
}  // namespace zarn::player
