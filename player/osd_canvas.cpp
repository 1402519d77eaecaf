/*
 * Composites colours with unmultiplied alpha into a caller's pixels: rectangle fills go through
 * the per-pixel blend at full coverage, and shadowed text is two passes of the font's own Draw.
 */
#include "player/osd_canvas.h"

#include <algorithm>
#include <cstddef>

namespace zarn::player {

void BlendPixel(std::uint32_t& pixel, std::uint32_t colour, std::uint32_t coverage) {
  const std::uint32_t sa = (colour >> 24) * coverage / 255;
  if (sa == 0) return;
  const std::uint32_t da = pixel >> 24;
  const std::uint32_t oa = sa + da * (255 - sa) / 255;
  if (oa == 0) return;
  std::uint32_t out = oa << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t sc = colour >> shift & 0xFF, dc = pixel >> shift & 0xFF;
    // Each colour is weighted by its alpha and divided by the resulting one, as pixels are not
    // premultiplied: 0x80FFFFFF over an empty pixel gives sa = oa = 128 and c = 255 * 128 / 128 =
    // 255, so the white is not darkened.
    const std::uint32_t c = (sc * sa + dc * da * (255 - sa) / 255) / oa;
    out |= std::min<std::uint32_t>(c, 255) << shift;
  }
  pixel = out;
}

void FillBlended(const ArgbImage& image, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                 std::uint32_t colour) {
  const std::int32_t left = std::max(0, x), top = std::max(0, y);
  const std::int32_t right = std::min(image.width, x + width), bottom = std::min(image.height, y + height);
  for (std::int32_t row = top; row < bottom; ++row) {
    std::uint32_t* line = image.pixels + static_cast<std::ptrdiff_t>(row) * image.pitch;
    for (std::int32_t column = left; column < right; ++column) BlendPixel(line[column], colour, 255);
  }
}

void OsdFont::DrawShadowed(const ArgbImage& image, std::int32_t x, std::int32_t y, std::string_view text,
                           std::uint32_t colour) {
  const std::int32_t offset = std::max(1, lineHeight() / 12);
  // The shadow goes first so that the text covers it where they overlap; a 36-pixel line shifts it
  // by 3.
  Draw(image, x + offset, y + offset, text, 0xD0000000);
  Draw(image, x, y, text, colour);
}

}  // namespace zarn::player
