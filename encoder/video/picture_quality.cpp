/*
 * Measures how far two planes of samples differ, in two independent ways that share no state.
 * Squared error is added up in whole numbers and turned into decibels by a separate step, so a
 * caller can total several planes before converting. Similarity is built from sums over 4x4
 * squares, which four neighbouring squares combine into one window, so overlapping windows never
 * read a sample twice.
 */
#include "encoder/video/picture_quality.h"

#include <cmath>
#include <vector>

namespace zarn::encoder {

namespace {

struct Sums {
  // One sample adds at most 2 x 255^2 = 130050 to squares, so a window of 64 reaches 8323200, well
  // inside 32 bits.
  std::uint32_t a = 0, b = 0, squares = 0, products = 0;  // squares: a^2 + b^2
};

Sums SumsOf(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch,
            std::uint32_t width, std::uint32_t height) {
  Sums s;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint32_t p = a[std::size_t{y} * aPitch + x], q = b[std::size_t{y} * bPitch + x];
      s.a += p;
      s.b += q;
      s.squares += p * p + q * q;
      s.products += p * q;
    }
  }
  return s;
}

double WindowSsim(const Sums& s, double n) {
  constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  const double ma = s.a / n, mb = s.b / n;
  // Both variances together, as mean square less squared means. Flat planes of 100 and 110 give 0
  // here and for the covariance, so the figure is 22006.5 / 22106.5, about 0.995.
  const double variances = s.squares / n - ma * ma - mb * mb;
  const double covariance = s.products / n - ma * mb;
  return ((2 * ma * mb + c1) * (2 * covariance + c2)) / ((ma * ma + mb * mb + c1) * (variances + c2));
}

}  // namespace

std::uint64_t PlaneSquaredError(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b,
                                std::uint32_t bPitch, std::uint32_t width, std::uint32_t height) {
  std::uint64_t sum = 0;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* p = a + std::size_t{y} * aPitch;
    const std::uint8_t* q = b + std::size_t{y} * bPitch;
    // A 32-bit row total holds 66051 samples of the largest difference, 65025; the 64-bit sum
    // takes over per row.
    std::uint32_t row = 0;
    for (std::uint32_t x = 0; x < width; ++x) {
      const int d = p[x] - q[x];
      row += static_cast<std::uint32_t>(d * d);
    }
    sum += row;
  }
  return sum;
}

SsimSum PlaneSsim(const std::uint8_t* a, std::uint32_t aPitch, const std::uint8_t* b, std::uint32_t bPitch,
                  std::uint32_t width, std::uint32_t height) {
  SsimSum result;
  if (width == 0 || height == 0) return result;
  if (width < 8 || height < 8) {
    result.sum = WindowSsim(SumsOf(a, aPitch, b, bPitch, width, height), static_cast<double>(width) * height);
    result.windows = 1;
    return result;
  }
  // Sums of 4x4 squares, two rows of them at a time; each window is 2x2 squares.
  const std::uint32_t across = width / 4, down = height / 4;
  // Columns and rows beyond a multiple of 4 are left out: a width of 18 gives 4 squares and 3
  // windows across.
  std::vector<Sums> rows[2] = {std::vector<Sums>(across), std::vector<Sums>(across)};
  for (std::uint32_t r = 0; r < down; ++r) {
    // Overwrites the squares of two rows back, which no later window needs.
    std::vector<Sums>& row = rows[r & 1];
    for (std::uint32_t c = 0; c < across; ++c) {
      row[c] = SumsOf(a + std::size_t{4 * r} * aPitch + 4 * c, aPitch, b + std::size_t{4 * r} * bPitch + 4 * c, bPitch,
                      4, 4);
    }
    if (r == 0) continue;
    const std::vector<Sums>& above = rows[(r - 1) & 1];
    for (std::uint32_t c = 0; c + 1 < across; ++c) {
      Sums s;
      const Sums* parts[4] = {&above[c], &above[c + 1], &row[c], &row[c + 1]};
      for (const Sums* part : parts) {
        s.a += part->a;
        s.b += part->b;
        s.squares += part->squares;
        s.products += part->products;
      }
      result.sum += WindowSsim(s, 64);
      ++result.windows;
    }
  }
  return result;
}

double PsnrOf(double squaredError, std::uint64_t samples) {
  if (samples == 0) return 0;
  // Also keeps the division below from a zero divisor.
  if (squaredError <= 0) return 100;
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(samples) / squaredError);
}

double SsimDecibels(double ssim) { return ssim >= 1 ? 100 : -10 * std::log10(1 - ssim); }

}  // namespace zarn::encoder
