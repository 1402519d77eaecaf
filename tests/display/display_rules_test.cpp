// The display rules that need no device: the formats of pixel layouts, black surfaces,
// stretch classes, capabilities, depth orders and the colour key.
#include <gtest/gtest.h>

#include <vector>

#include "convert/surface_format.h"
#include "display/display_buffer.h"
#include "display/display_modes.h"
#include "display/overlay.h"
#include "display/stretch_rules.h"
#include "display/surface_rules.h"
#include "display/win32/fx_stretch.h"
#include "tests/display/fake_display.h"

namespace zarn {
namespace {

// Each case gives a layout as code, bit count, then red, green, blue and alpha masks, and the
// format number it must map to. A layout with a code is told by that code. The others need the bit
// count as well as the masks: the masks that give Rgb555 at 16 bits give -1 at 15.
TEST(DisplayRules, SurfaceFormatOfEveryLayout) {
  struct Case {
    DevicePixelFormat format;
    // Signed, because -1 stands for a layout without a format. The 8-bit layout without masks
    // gives 0, which is a different answer from -1.
    std::int32_t expected;
  };
  // Masks apply to the pixel as a little-endian number, so red 0xFF0000 is the third byte in
  // memory and the 24-bit case is Bgr24, not Rgb24. The alpha mask alone separates Bgrx32 from
  // Bgra32, and Rgb555 from Argb1555.
  const Case cases[] = {
      {{FourCCUyvy, 16, 0, 0, 0, 0}, Uyvy},
      {{FourCCYv12, 12, 0, 0, 0, 0}, Yv12},
      {{FourCCYuy2, 16, 0, 0, 0, 0}, Yuy2},
      {{FourCC('N', 'V', '1', '2'), 12, 0, 0, 0, 0}, -1},
      {{0, 8, 0, 0, 0, 0}, 0},
      {{0, 24, 0xFF0000, 0xFF00, 0xFF, 0}, Bgr24},
      {{0, 24, 0xFF, 0xFF00, 0xFF0000, 0}, Rgb24},
      {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0}, Bgrx32},
      {{0, 32, 0xFF, 0xFF00, 0xFF0000, 0}, Rgbx32},
      {{0, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}, Bgra32},
      {{0, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}, Rgba32},
      {{0, 16, 0xF800, 0x07E0, 0x001F, 0}, Rgb565},
      {{0, 16, 0x7C00, 0x03E0, 0x001F, 0x8000}, Argb1555},
      {{0, 16, 0x7C00, 0x03E0, 0x001F, 0}, Rgb555},
      {{0, 16, 0x0F00, 0x00F0, 0x000F, 0xF000}, Argb4444},
      // The 6-bit-blue layouts are taken as the converters write them; the masks that
      // disagree with those layouts are not converted into.
      {{0, 16, 0xF800, 0x07C0, 0x003F, 0}, Rgb556},
      {{0, 16, 0xF000, 0x0FC0, 0x003F, 0}, Rgb466},
      {{0, 16, 0xFC00, 0x03E0, 0x001F, 0}, -1},
      {{0, 16, 0xFC00, 0x03F0, 0x000F, 0}, -1},
      {{0, 15, 0x7C00, 0x03E0, 0x001F, 0}, -1},
      {{0, 16, 0x0F00, 0x00F0, 0x000F, 0}, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SurfaceFormatOfPixels(c.format), c.expected)
        << "bits " << c.format.bits << " red " << std::hex << c.format.red << " code " << c.format.fourCC;
  }
}

TEST(DisplayRules, ClearSurfaceWritesBlackOfEachFormat) {
  // Width 3: the packed formats get one more half pair.
  const std::uint32_t width = 3, height = 2;
  // Wider than the longest row, 3 * 4 = 12 bytes, so every case has at least one padding byte that
  // must stay untouched.
  const std::int32_t pitch = 16;
  struct Case {
    std::uint32_t format;
    std::vector<std::uint8_t> row;
  };
  // Packed rows are 3 * 2 = 6 bytes, with luma 0 and chroma 0x80. Yuy2 has chroma in the odd bytes
  // and Uyvy in the even ones, so swapping the two formats fails here.
  const Case cases[] = {
      {Yuy2, {0x00, 0x80, 0x00, 0x80, 0x00, 0x80}},
      {Uyvy, {0x80, 0x00, 0x80, 0x00, 0x80, 0x00}},
      {Bgrx32, std::vector<std::uint8_t>(12, 0)},
      {Rgb565, std::vector<std::uint8_t>(6, 0)},
  };
  for (const Case& c : cases) {
    // 0xEE occurs in none of the expected rows, so a byte that was skipped or written by mistake
    // shows up.
    std::vector<std::uint8_t> memory(pitch * height, 0xEE);
    ClearSurface({memory.data(), pitch, width, height, 0}, c.format, width, height);
    for (std::uint32_t r = 0; r < height; ++r) {
      const std::vector<std::uint8_t> row(memory.begin() + r * pitch, memory.begin() + r * pitch + c.row.size());
      EXPECT_EQ(row, c.row) << "format " << c.format << " row " << r;
      EXPECT_EQ(memory[r * pitch + c.row.size()], 0xEE) << "format " << c.format << ": past the row";
    }
  }
}

// Planar black is luma 16 and chroma 128, unlike the luma 0 that the packed formats expect above.
TEST(DisplayRules, ClearSurfaceYv12FillsLumaAndBothChromaPlanes) {
  const std::uint32_t width = 4, height = 4;
  const std::int32_t pitch = 8;
  // Luma takes 8 * 4 = 32 bytes and the two chroma planes 4 * 2 = 8 bytes each, 48 in all.
  std::vector<std::uint8_t> memory(pitch * height * 3 / 2, 0xEE);
  ClearSurface({memory.data(), pitch, width, height, 12}, Yv12, width, height);
  for (std::uint32_t r = 0; r < height; ++r) {
    for (std::uint32_t c = 0; c < width; ++c) EXPECT_EQ(memory[r * pitch + c], 16);
    EXPECT_EQ(memory[r * pitch + width], 0xEE);
  }
  // V then U: half pitch, half height each.
  const std::uint8_t* chroma = memory.data() + pitch * height;
  // The chroma planes lie back to back, so one loop over four rows of pitch 4 covers both: rows 0
  // and 1 are the first plane, rows 2 and 3 the second.
  for (std::uint32_t r = 0; r < height; ++r)
    for (std::uint32_t c = 0; c < width / 2; ++c) EXPECT_EQ(chroma[r * (pitch / 2) + c], 128) << r << "," << c;
}

TEST(DisplayRules, StretchClassesOfSizeChanges) {
  struct Case {
    std::uint32_t size, shown, widthClass;
  };
  // Whole factors have classes of their own: 320 to 960 is three times and 320 to 160 is a half,
  // while 320 to 480 is one and a half times and gets the plain class. An unchanged size needs no
  // stretching and gives 0.
  const Case cases[] = {
      {320, 320, 0},
      {320, 640, StretchWidthUpInteger},
      {320, 960, StretchWidthUpInteger},
      {320, 480, StretchWidthUp},
      {320, 160, StretchWidthDownInteger},
      {320, 200, StretchWidthDown},
      {240, 360, StretchWidthUp},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WidthStretchClass(c.size, c.shown), c.widthClass) << c.size << " -> " << c.shown;
    // The height classes are the width classes moved four bits down, so the same table serves both
    // directions.
    EXPECT_EQ(HeightStretchClass(c.size, c.shown), c.widthClass >> 4) << c.size << " -> " << c.shown;
  }
  EXPECT_EQ(HeightStretchClass(240, 360), StretchHeightUp);
}

TEST(DisplayRules, StretchClassesFromTheServiceEffectsCapabilities) {
  using win32::StretchingFromFx;
  EXPECT_EQ(StretchingFromFx(0).overlay, 0u);
  EXPECT_EQ(StretchingFromFx(0x800000).overlay, 0xC0000000u);
  EXPECT_EQ(StretchingFromFx(0x1000000 | 0x400000).overlay, 0x82000000u);
  // Each of these two flags sets two bits here, while each flag of the 0x8000 and 0x2000 pair
  // below sets one.
  EXPECT_EQ(StretchingFromFx(0x4000 | 0x10000).blit, 0xCC000000u);
  EXPECT_EQ(StretchingFromFx(0x400 | 0x1000).blit, 0x33000000u);
  EXPECT_EQ(StretchingFromFx(0x8000 | 0x2000).blit, 0x82000000u);
  // Blit flags must not leak into the overlay abilities.
  EXPECT_EQ(StretchingFromFx(0x8000 | 0x2000).overlay, 0u);
  // Bits 10 to 26 all set, which must fill the top byte of both results.
  const StretchAbilities all = StretchingFromFx(0x7FFFC00);
  EXPECT_EQ(all.overlay, 0xFF000000u);
  EXPECT_EQ(all.blit, 0xFF000000u);
}

TEST(DisplayRules, DepthOrders) {
  // Matched by index with the values below: 16, 24, 32 and 8 ask for that depth alone, 1 to 3 for
  // a list in order of preference, and the unknown value 5 for nothing.
  const std::vector<std::vector<std::uint32_t>> expected = {{16}, {24}, {32}, {8}, {16, 32, 24}, {32, 24, 16}, {32, 24}, {}};
  const std::uint32_t values[] = {16, 24, 32, 8, 1, 2, 3, 5};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    const DepthOrder order = DepthOrderOf(values[i]);
    std::vector<std::uint32_t> got;
    // A zero marks an unused place in the depths, so it is left out before comparing.
    for (std::uint32_t d : order.depths)
      if (d != 0) got.push_back(d);
    EXPECT_EQ(got, expected[i]) << "depth value " << values[i];
  }
}

// With masks, the key equals the lowest bit of red plus the lowest bit of blue: 0xF800 gives
// 0x0800 and 0x001F gives 1, together 0x0801. At 8 bits the masks are zero and the key is the
// fixed index 253.
TEST(DisplayRules, ColourKeys) {
  EXPECT_EQ(ColourKeyFor(8, 0, 0), 253u);
  EXPECT_EQ(ColourKeyFor(16, 0xF800, 0x001F), 0x0801u);
  EXPECT_EQ(ColourKeyFor(16, 0x7C00, 0x001F), 0x0401u);
  EXPECT_EQ(ColourKeyFor(32, 0xFF0000, 0xFF), 0x010001u);
}

TEST(DisplayRules, StyleNames) {
  DisplayBuffer buffer{};
  buffer.style = StyleDibSection;
  // A device without names of its own shows the styles' names; one with them, its own.
  UseDisplayDevice(&test::FakeDisplay::Device());
  EXPECT_STREQ(GetBlitStyleName(&buffer), "DIB Section");
  // A copy, so the shared table keeps its null StyleName for the other tests.
  DisplayDevice named = test::FakeDisplay::Device();
  named.StyleName = [](std::uint32_t style) { return style == StyleDibSection ? "a bitmap" : nullptr; };
  UseDisplayDevice(&named);
  EXPECT_STREQ(GetBlitStyleName(&buffer), "a bitmap");
  // The device's function returns null for this style, so the built-in name is used, just as when
  // there is no function.
  buffer.style = StylePrimary;
  EXPECT_STREQ(GetBlitStyleName(&buffer), "DirectDraw primary surface");
  // The device is a local variable here, so it must be unset before the test ends.
  UseDisplayDevice(nullptr);
  EXPECT_EQ(GetBlitStyleName(nullptr), nullptr);
  EXPECT_STREQ(BlitStyleName(StylePrimary), "DirectDraw primary surface");
  EXPECT_STREQ(BlitStyleName(StyleOffscreenRgbSystem), "DirectDraw RGB off-screen system surface");
  EXPECT_EQ(BlitStyleName(11), nullptr);
}

}  // namespace
}  // namespace zarn
