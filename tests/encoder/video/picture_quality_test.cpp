// The summary's measures: squared error, and SSIM against a window-by-window formula
// written out here from its definition.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "encoder/video/picture_quality.h"

namespace zarn::test {
namespace {

using encoder::PlaneSsim;
using encoder::PlaneSquaredError;

// SSIM of one window of a x b samples at (x, y), straight from the definition.
double WindowByDefinition(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t pitch,
                          std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  double ma = 0, mb = 0;
  for (std::uint32_t r = 0; r < h; ++r) {
    for (std::uint32_t c = 0; c < w; ++c) {
      ma += a[(y + r) * pitch + x + c];
      mb += b[(y + r) * pitch + x + c];
    }
  }
  // Variances and covariance are divided by the full count too, not by n - 1; a kernel using the
  // other divisor would miss the 1e-9 tolerance.
  const double n = static_cast<double>(w) * h;
  ma /= n;
  mb /= n;
  double va = 0, vb = 0, cov = 0;
  for (std::uint32_t r = 0; r < h; ++r) {
    for (std::uint32_t c = 0; c < w; ++c) {
      const double da = a[(y + r) * pitch + x + c] - ma, db = b[(y + r) * pitch + x + c] - mb;
      va += da * da;
      vb += db * db;
      cov += da * db;
    }
  }
  va /= n;
  vb /= n;
  cov /= n;
  // These are (0.01 * 255)^2 and (0.03 * 255)^2, the usual SSIM constants for 8-bit samples. They
  // keep the denominator above zero for black or flat windows.
  const double c1 = 6.5025, c2 = 58.5225;
  return (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
}

TEST(PictureQuality, SsimIsTheMeanOfEightByEightWindowsOnAFourPixelGrid) {
  std::mt19937 random(5);
  struct Size {
    std::uint32_t w, h;
  };
  // 19x13 has windows at x = 0, 4, 8 and y = 0, 4, six in all, with the last three columns and the
  // last row in none. 33x9 has seven in one row, 8x8 exactly one, and 5x3 is smaller than a
  // window.
  for (const Size size : {Size{19, 13}, Size{8, 8}, Size{33, 9}, Size{5, 3}}) {
    // The three extra bytes in each row are random as well, so reading past the width changes the
    // result.
    const std::uint32_t pitch = size.w + 3;
    std::vector<std::uint8_t> a(pitch * size.h), b(a.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
      a[k] = static_cast<std::uint8_t>(random() % 256);
      // The error is 0 to 40 and wraps, so 250 + 10 becomes 4, a large difference.
      b[k] = static_cast<std::uint8_t>((a[k] + random() % 41) % 256);  // a, with errors
    }
    double expected = 0;
    std::uint64_t windows = 0;
    // A plane under 8 in either direction is measured as one window of its own size.
    if (size.w < 8 || size.h < 8) {
      expected = WindowByDefinition(a, b, pitch, 0, 0, size.w, size.h);
      windows = 1;
    } else {
      for (std::uint32_t y = 0; y + 8 <= size.h; y += 4) {
        for (std::uint32_t x = 0; x + 8 <= size.w; x += 4) {
          expected += WindowByDefinition(a, b, pitch, x, y, 8, 8);
          ++windows;
        }
      }
    }
    const encoder::SsimSum got = PlaneSsim(a.data(), pitch, b.data(), pitch, size.w, size.h);
    EXPECT_EQ(got.windows, windows) << size.w << "x" << size.h;
    EXPECT_NEAR(got.Mean(), expected / static_cast<double>(windows), 1e-9) << size.w << "x" << size.h;
    EXPECT_LT(got.Mean(), 0.99);
    EXPECT_DOUBLE_EQ(PlaneSsim(a.data(), pitch, a.data(), pitch, size.w, size.h).Mean(), 1.0);
  }
}

TEST(PictureQuality, SquaredErrorAndItsDecibels) {
  // The fourth byte of each row is padding. Counting it would add 59^2 = 3481 from the first row
  // and 1 from the second.
  const std::uint8_t a[] = {10, 20, 30, 40, 0, 0, 50, 60};  // two rows of 3 at a pitch of 4
  const std::uint8_t b[] = {13, 20, 26, 99, 9, 9, 50, 61};
  EXPECT_EQ(PlaneSquaredError(a, 4, b, 4, 3, 2), 9u + 16u + 81u + 81u);
  EXPECT_EQ(PlaneSquaredError(a, 4, a, 4, 3, 2), 0u);
  // No error would give infinite decibels; the measure returns 100 instead.
  EXPECT_DOUBLE_EQ(encoder::PsnrOf(0, 6), 100.0);
  EXPECT_NEAR(encoder::PsnrOf(6 * 65025.0 / 100, 6), 20.0, 1e-9);  // a mean squared error of 255^2 / 100
  // -10 * log10(1 - 0.99) is 20.
  EXPECT_NEAR(encoder::SsimDecibels(0.99), 20.0, 1e-9);
}

}  // namespace
}  // namespace zarn::test
