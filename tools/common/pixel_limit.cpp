/*
 * Turns the text of a pixel limit into a count of pixels, and a count back into text for messages.
 * A failed parse leaves the caller's value untouched.
 */
#include "tools/common/pixel_limit.h"

#include <cmath>

#include "format/format.h"
#include "tools/common/decimal.h"

namespace zarn::tools {

namespace {
// Widened before multiplying, so the product is formed in 64 bits.
constexpr std::uint64_t kMostPixels = std::uint64_t{kMaxPictureSide} * kMaxPictureSide;
}  // namespace

bool ParsePixelLimit(const std::string& text, std::uint64_t* pixels) {
  const std::size_t by = text.find('x');
  std::uint32_t width = 0, height = 0;
  if (by == std::string::npos) {
    if (!ParseDecimal(text, kMostPixels, &width) || width == 0) return false;
    *pixels = width;
    return true;
  }
  // "640x480" gives 307200. Each side is held to its own maximum.
  if (!ParseDecimal(text.substr(0, by), kMaxPictureSide, &width) ||
      !ParseDecimal(text.substr(by + 1), kMaxPictureSide, &height) || width == 0 || height == 0) {
    return false;
  }
  *pixels = std::uint64_t{width} * height;
  return true;
}

std::string PixelLimitText(std::uint64_t pixels) {
  // The rounded root is checked in whole numbers: 16777216 gives 4096 and matches, 307200 gives
  // 554, whose square is 306916, so no sides are shown.
  const auto side = static_cast<std::uint64_t>(std::llround(std::sqrt(static_cast<double>(pixels))));
  std::string text = std::to_string(pixels) + " pixels";
  if (side * side == pixels) text += " (" + std::to_string(side) + " x " + std::to_string(side) + ")";
  return text;
}

}  // namespace zarn::tools
