/*
 * Turns RGB or RGBA pixels into a 4:2:0 picture, choosing values by what an integer decoder will
 * make of them. RgbToYuv420 walks the picture in 2x2 squares: Invert gives exact offsets for each
 * pixel, their chroma is averaged and rounded, and each luma is then picked by running
 * DecodedColour on nearby values. Chroma must be settled first, because the luma search makes up
 * for part of the error that shared chroma brings.
 */
#include "tools/rgb_to_yuv.h"

#include <cmath>

namespace zarn::tools {

namespace {

// The decoder's factors, in 1/32768 units.
constexpr double kLuma = 38154.0 / 32768, kRedCr = 52299.0 / 32768, kGreenCb = 12837.0 / 32768,
                 kGreenCr = 26639.0 / 32768, kBlueCb = 66101.0 / 32768;

int Clamp(int v, int low, int high) { return v < low ? low : (v > high ? high : v); }
int Clamp255(int v) { return Clamp(v, 0, 255); }

// The luma, Cb and Cr offsets (from 16, 128, 128) whose colour is exactly (r, g, b):
// red and blue give Cr and Cb once luma is known, and green then fixes luma.
struct Offsets {
  double y, cb, cr;
};
Offsets Invert(double r, double g, double b) {
  // Green is kLuma*y - kGreenCb*cb - kGreenCr*cr; putting in cb and cr as returned below leaves y
  // as the only unknown. White (255, 255, 255) gives y of about 219.003 and chroma offsets of 0.
  const double y = (g + kGreenCb * b / kBlueCb + kGreenCr * r / kRedCr) /
                   (kLuma * (1 + kGreenCb / kBlueCb + kGreenCr / kRedCr));
  return {y, (b - kLuma * y) / kBlueCb, (r - kLuma * y) / kRedCr};
}

int Round(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

Rgb DecodedColour(int y, int cb, int cr) {
  // floor for the luma scale (never negative), truncation toward zero for chroma.
  const int luma = Clamp(y - 16, 0, 219) * 38154 / 32768;
  const int red = 52299 * (cr - 128) / 32768;
  // The two green terms are truncated separately, which is not the same as truncating their sum:
  // with cb and cr both 127 each gives 0, while 39476 / 32768 would give 1.
  const int greenCb = 12837 * (128 - cb) / 32768;
  const int greenCr = 26639 * (128 - cr) / 32768;
  const int blue = 66101 * (cb - 128) / 32768;
  return {Clamp255(luma + red), Clamp255(luma + greenCb + greenCr), Clamp255(luma + blue)};
}

void RgbToYuv420(const std::uint8_t* pixels, std::size_t pitch, std::uint32_t bytesPerPixel, std::uint32_t width,
                 std::uint32_t height, bool keepAlpha, InputPicture& picture) {
  const bool alpha = keepAlpha && bytesPerPixel == 4;
  picture.Resize(width, height, alpha);
  const std::uint32_t cw = picture.chromaWidth;
  for (std::uint32_t cy = 0; cy < picture.chromaHeight; ++cy) {
    for (std::uint32_t cx = 0; cx < cw; ++cx) {
      // The square's pixels (fewer at an odd right or bottom edge).
      double cbSum = 0, crSum = 0;
      int count = 0;
      for (std::uint32_t y = 2 * cy; y < 2 * cy + 2 && y < height; ++y) {
        for (std::uint32_t x = 2 * cx; x < 2 * cx + 2 && x < width; ++x) {
          const std::uint8_t* p = pixels + y * pitch + std::size_t{x} * bytesPerPixel;
          const Offsets o = Invert(p[0], p[1], p[2]);
          cbSum += o.cb;
          crSum += o.cr;
          ++count;
        }
      }
      const int cb = Clamp(Round(128 + cbSum / count), 16, 240);
      const int cr = Clamp(Round(128 + crSum / count), 16, 240);
      picture.cb[std::size_t{cy} * cw + cx] = static_cast<std::uint8_t>(cb);
      picture.cr[std::size_t{cy} * cw + cx] = static_cast<std::uint8_t>(cr);
      for (std::uint32_t y = 2 * cy; y < 2 * cy + 2 && y < height; ++y) {
        for (std::uint32_t x = 2 * cx; x < 2 * cx + 2 && x < width; ++x) {
          const std::uint8_t* p = pixels + y * pitch + std::size_t{x} * bytesPerPixel;
          // Clamping the guess keeps at least that one candidate in range, so best has been
          // tested. For white with neutral chroma the guess is 235: 234 decodes to 253 (error 12),
          // 235 to 254 (error 3), and 236 is skipped.
          const int guess = Clamp(Round(16 + Invert(p[0], p[1], p[2]).y), 16, 235);
          int best = guess, bestError = -1;
          for (int candidate = guess - 1; candidate <= guess + 1; ++candidate) {
            if (candidate < 16 || candidate > 235) continue;
            const Rgb c = DecodedColour(candidate, cb, cr);
            const int dr = c.r - p[0], dg = c.g - p[1], db = c.b - p[2];
            const int error = dr * dr + dg * dg + db * db;
            // On a tie the lower luma stays, as candidates rise.
            if (bestError < 0 || error < bestError) {
              best = candidate;
              bestError = error;
            }
          }
          const std::size_t at = std::size_t{y} * width + x;
          picture.y[at] = static_cast<std::uint8_t>(best);
          if (alpha) picture.alpha[at] = p[3];
        }
      }
    }
  }
}

}  // namespace zarn::tools
