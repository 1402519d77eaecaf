#include "tools/media/rgb_to_yuv.h"

#include <algorithm>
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
  const int greenCb = 12837 * (128 - cb) / 32768;
  const int greenCr = 26639 * (128 - cr) / 32768;
  const int blue = 66101 * (cb - 128) / 32768;
  return {Clamp255(luma + red), Clamp255(luma + greenCb + greenCr), Clamp255(luma + blue)};
}

namespace {

// The player's contributions per sample value, looked up rather than divided.
struct Contributions {
  int luma[256], red[256], greenCb[256], greenCr[256], blue[256];
  int lumaAtLeast[256];  // the first luma sample whose scaled value is at least i
  Contributions() {
    for (int i = 0, y = 16; i < 256; ++i) {
      while (y < 235 && Clamp(y - 16, 0, 219) * 38154 / 32768 < i) ++y;
      lumaAtLeast[i] = y;
    }
    for (int i = 0; i < 256; ++i) {
      luma[i] = Clamp(i - 16, 0, 219) * 38154 / 32768;
      red[i] = 52299 * (i - 128) / 32768;
      greenCb[i] = 12837 * (128 - i) / 32768;
      greenCr[i] = 26639 * (128 - i) / 32768;
      blue[i] = 66101 * (i - 128) / 32768;
    }
  }
  // The squared distance of the colour of (y, cb, cr) from p.
  int Distance(int y, int cb, int cr, const std::uint8_t* p) const {
    const int l = luma[y];
    const int dr = Clamp255(l + red[cr]) - p[0];
    const int dg = Clamp255(l + greenCb[cb] + greenCr[cr]) - p[1];
    const int db = Clamp255(l + blue[cb]) - p[2];
    return dr * dr + dg * dg + db * db;
  }
};

}  // namespace

void RgbToYuv420(const std::uint8_t* pixels, std::size_t pitch, std::uint32_t bytesPerPixel, std::uint32_t width,
                 std::uint32_t height, bool keepAlpha, InputPicture& picture) {
  const bool alpha = keepAlpha && bytesPerPixel == 4;
  picture.Resize(width, height, alpha);
  const Contributions table;
  const std::uint32_t cw = picture.chromaWidth;
  for (std::uint32_t cy = 0; cy < picture.chromaHeight; ++cy) {
    for (std::uint32_t cx = 0; cx < cw; ++cx) {
      // The square's pixels (fewer at an odd right or bottom edge) and their luma guesses.
      const std::uint8_t* square[4];
      std::size_t at[4];
      int count = 0;
      double cbSum = 0, crSum = 0;
      for (std::uint32_t y = 2 * cy; y < 2 * cy + 2 && y < height; ++y) {
        for (std::uint32_t x = 2 * cx; x < 2 * cx + 2 && x < width; ++x) {
          const std::uint8_t* p = pixels + y * pitch + std::size_t{x} * bytesPerPixel;
          const Offsets o = Invert(p[0], p[1], p[2]);
          cbSum += o.cb;
          crSum += o.cr;
          square[count] = p;
          at[count] = std::size_t{y} * width + x;
          ++count;
        }
      }
      // The chroma pair within one of the mean, and for it each luma next to the one its
      // pixel asks for, whose colours in the player's arithmetic lie nearest the pixels'
      // (the player's tables truncate, so the nearest is not always the rounded inverse).
      const int cbGuess = Clamp(Round(128 + cbSum / count), 16, 240);
      const int crGuess = Clamp(Round(128 + crSum / count), 16, 240);
      int bestTotal = -1, bestCb = cbGuess, bestCr = crGuess;
      int bestY[4] = {}, lumaOf[4] = {};
      auto tryPair = [&](int cb, int cr) {
        const int red = table.red[cr], green = table.greenCb[cb] + table.greenCr[cr], blue = table.blue[cb];
        int total = 0;
        for (int k = 0; k < count; ++k) {
          const std::uint8_t* p = square[k];
          // The scaled luma that matches the three channels best lies between the scaled
          // values of two neighbouring luma samples; the nearer colour is one of them.
          const int sum = p[0] - red + p[1] - green + p[2] - blue;
          const int above = Clamp((sum + 2 + 3 * 300) / 3 - 300, 0, 255);  // ceil(sum / 3), clamped
          const int high = table.lumaAtLeast[above];
          int best = -1;
          for (int y = std::max(16, high - 1); y <= high; ++y) {
            const int d = table.Distance(y, cb, cr, p);
            if (best < 0 || d < best) {
              best = d;
              lumaOf[k] = y;
            }
          }
          total += best;
        }
        if (bestTotal < 0 || total < bestTotal) {
          bestTotal = total;
          bestCb = cb;
          bestCr = cr;
          for (int k = 0; k < count; ++k) bestY[k] = lumaOf[k];
        }
      };
      tryPair(cbGuess, crGuess);
      for (int cb = std::max(16, cbGuess - 1); cb <= std::min(240, cbGuess + 1) && bestTotal != 0; ++cb) {
        for (int cr = std::max(16, crGuess - 1); cr <= std::min(240, crGuess + 1) && bestTotal != 0; ++cr) {
          if (cb != cbGuess || cr != crGuess) tryPair(cb, cr);
        }
      }
      picture.cb[std::size_t{cy} * cw + cx] = static_cast<std::uint8_t>(bestCb);
      picture.cr[std::size_t{cy} * cw + cx] = static_cast<std::uint8_t>(bestCr);
      for (int k = 0; k < count; ++k) {
        picture.y[at[k]] = static_cast<std::uint8_t>(bestY[k]);
        if (alpha) picture.alpha[at[k]] = square[k][3];
      }
    }
  }
}

}  // namespace zarn::tools
