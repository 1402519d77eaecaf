// The conversion of RGB input pictures: its model of the player's colour conversion is
// the player's own, and it undoes that conversion sample for sample.
#include "tools/media/rgb_to_yuv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "convert/colour_tables.h"
#include "convert/conversion_context.h"

namespace zarn::tools {
namespace {

TEST(RgbToYuv, DecodedColourIsThePlayersPortableConversion) {
  ConversionContext* context = CreateConversionContext();
  ASSERT_NE(context, nullptr);
  PrepareColourTables(*context, 2);
  const ColourTables& t = context->tables;
  for (int y = 0; y < 256; y += 3) {
    for (int cb = 0; cb < 256; cb += 5) {
      for (int cr = 0; cr < 256; cr += 7) {
        const Rgb c = DecodedColour(y, cb, cr);
        auto clamp = [](int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); };
        ASSERT_EQ(c.r, clamp(t.lumaScale[y] + t.redFromCr[cr]));
        ASSERT_EQ(c.g, clamp(t.lumaScale[y] + t.greenFromCb[cb] + t.greenFromCr[cr]));
        ASSERT_EQ(c.b, clamp(t.lumaScale[y] + t.blueFromCb[cb]));
      }
    }
  }
  DestroyConversionContext(context);
}

// Pictures the player draws from 4:2:0 samples convert back to those samples.
TEST(RgbToYuv, UndoesThePlayersConversion) {
  for (auto [w, h] : {std::pair{64u, 48u}, std::pair{33u, 17u}, std::pair{1u, 1u}}) {
    std::mt19937 random(w * 131 + h);
    InputPicture source;
    source.Resize(w, h, false);
    // Moderate colours, which the conversion does not clamp.
    for (auto& v : source.y) v = static_cast<std::uint8_t>(60 + random() % 120);
    for (auto& v : source.cb) v = static_cast<std::uint8_t>(110 + random() % 36);
    for (auto& v : source.cr) v = static_cast<std::uint8_t>(110 + random() % 36);
    std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::size_t c = std::size_t{y / 2} * source.chromaWidth + x / 2, at = std::size_t{y} * w + x;
        const Rgb colour = DecodedColour(source.y[at], source.cb[c], source.cr[c]);
        std::uint8_t* p = &rgba[4 * at];
        p[0] = static_cast<std::uint8_t>(colour.r);
        p[1] = static_cast<std::uint8_t>(colour.g);
        p[2] = static_cast<std::uint8_t>(colour.b);
        p[3] = static_cast<std::uint8_t>(at);
      }
    }
    InputPicture back;
    RgbToYuv420(rgba.data(), std::size_t{w} * 4, 4, w, h, true, back);
    ASSERT_TRUE(back.hasAlpha);
    // Every pixel's colour comes back exactly (the player's tables truncate, so a few
    // colours have more than one sample triple; the samples may then differ by one).
    int wrongColours = 0, worst = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
      for (std::uint32_t x = 0; x < w; ++x) {
        const std::size_t c = std::size_t{y / 2} * back.chromaWidth + x / 2, at = std::size_t{y} * w + x;
        const Rgb colour = DecodedColour(back.y[at], back.cb[c], back.cr[c]);
        const std::uint8_t* p = &rgba[4 * at];
        wrongColours += colour.r != p[0] || colour.g != p[1] || colour.b != p[2];
        worst = std::max({worst, std::abs(back.y[at] - source.y[at]), std::abs(back.cb[c] - source.cb[c]),
                          std::abs(back.cr[c] - source.cr[c])});
      }
    }
    EXPECT_EQ(wrongColours, 0) << w << "x" << h;
    EXPECT_LE(worst, 1) << w << "x" << h;
    for (std::size_t i = 0; i < back.alpha.size(); ++i) ASSERT_EQ(back.alpha[i], static_cast<std::uint8_t>(i));
  }
}

TEST(RgbToYuv, StaysInStudioRange) {
  const std::uint8_t colours[][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 0, 255}};
  for (const auto& c : colours) {
    std::vector<std::uint8_t> rgb;
    for (int k = 0; k < 4; ++k) rgb.insert(rgb.end(), c, c + 3);
    InputPicture p;
    RgbToYuv420(rgb.data(), 6, 3, 2, 2, false, p);
    for (std::uint8_t v : p.y) EXPECT_TRUE(v >= 16 && v <= 235);
    EXPECT_TRUE(p.cb[0] >= 16 && p.cb[0] <= 240 && p.cr[0] >= 16 && p.cr[0] <= 240);
    // Its colour is the nearest the player can show.
    const Rgb back = DecodedColour(p.y[0], p.cb[0], p.cr[0]);
    EXPECT_LE(std::abs(back.r - c[0]) + std::abs(back.g - c[1]) + std::abs(back.b - c[2]), 12)
        << int{c[0]} << "," << int{c[1]} << "," << int{c[2]};
  }
}

}  // namespace
}  // namespace zarn::tools
