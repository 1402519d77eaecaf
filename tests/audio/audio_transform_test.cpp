// The inverse transform, its tables, and the FFT under it.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "audio/audio_decoder_record.h"
#include "audio/complex_fft.h"
#include "audio/inverse_real_dft.h"
#include "tests/support/audio_block_writer.h"

namespace zarn {
namespace {

// Checks the inverse real transform from the bottom up: its cosine tables bit for bit, the complex
// FFT against its definition, and the whole transform against known waves and a direct sum in
// double precision. The tables for a length must be prepared before a transform of that length,
// which the fixture does on one work area shared within a test. Both transforms overwrite their
// input, so expected values are computed beforehand or from a copy. A spectrum holds the constant
// term in c[0], the highest frequency in c[1], then one pair of cosine and sine parts per bin.
constexpr double kPi = 3.14159265358979323846;
constexpr std::uint32_t kBlockLengths[] = {512, 1024, 2048, 4096};

class TransformTest : public ::testing::Test {
 protected:
  const FftWorkArea& Tables(std::uint32_t n) {
    // Tests that loop over the block lengths without clearing area_ go in rising order and need
    // this call to bring the tables up to each larger n.
    PrepareTransformTables(area_, n);
    return area_;
  }
  // Takes the spectrum by value because the transform works in place; callers can then change one
  // entry of theirs and use it again.
  std::vector<float> Transform(std::vector<float> c) {
    const auto n = static_cast<std::uint32_t>(c.size());
    InverseRealDft(c.data(), n, Tables(n));
    return c;
  }
  FftWorkArea area_{};
};

TEST_F(TransformTest, SplitTableIsBuiltFromTheRoundedStep) {
  for (std::uint32_t n : kBlockLengths) {
    // Cleared for each length, so the check for untouched zeros behind the tables is not upset by
    // an earlier, smaller build.
    area_ = FftWorkArea{};
    const FftWorkArea& area = Tables(n);
    const std::uint32_t nc = n / 4, nch = n / 8;
    EXPECT_EQ(area.tableSizes[0], static_cast<std::int32_t>(nc));
    EXPECT_EQ(area.tableSizes[1], static_cast<std::int32_t>(nc));
    const float* c = area.tables + nc;
    // The step is rounded to float first and only then multiplied by h in double. Using the
    // unrounded step could change last bits, and the comparisons below are exact.
    const float delta = static_cast<float>((kPi / 4) / nch);
    const double middle = std::cos(nch * static_cast<double>(delta));
    // The first entry is the cosine of about 45 degrees at full size, near 0.7071, while the other
    // entries are halved.
    EXPECT_EQ(c[0], static_cast<float>(middle));
    EXPECT_EQ(c[nch], static_cast<float>(0.5 * middle));
    // Cosines fill upwards from 1 and sines downwards from nc - 1. For n = 512 that is 1 to 63 and
    // 127 to 65, which with entries 0 and 64 covers all 128.
    for (std::uint32_t h = 1; h < nch; ++h) {
      ASSERT_EQ(c[h], static_cast<float>(0.5 * std::cos(h * static_cast<double>(delta)))) << h;
      ASSERT_EQ(c[nc - h], static_cast<float>(0.5 * std::sin(h * static_cast<double>(delta))))
          << h;
    }
    // The two tables fill exactly half a block's worth of floats.
    for (std::uint32_t i = n / 2; i < 2048; ++i) ASSERT_EQ(area.tables[i], 0.0f);
  }
}

TEST_F(TransformTest, TablesAreBuiltOnceAndKept) {
  Tables(2048);
  area_.tables[5] = 123.0f;  // a rebuild would overwrite this
  Tables(2048);
  EXPECT_EQ(area_.tables[5], 123.0f);
}

TEST_F(TransformTest, ConstantAndHighestFrequencyTerms) {
  std::vector<float> c(2048, 0.0f);
  // The constant and highest terms count half, so 1000 gives 500, whereas a bin's cosine or sine
  // part counts in full.
  c[0] = 1000.0f;
  for (float x : Transform(c)) ASSERT_EQ(x, 500.0f);
  c[0] = 0.0f;
  c[1] = 1000.0f;
  const std::vector<float> x = Transform(c);
  for (std::uint32_t n = 0; n < 2048; ++n) ASSERT_EQ(x[n], n % 2 ? -500.0f : 500.0f) << n;
}

TEST_F(TransformTest, FirstBinGivesCosineAndPositiveSine) {
  for (std::uint32_t n : kBlockLengths) {
    // Part 2 is the cosine of bin 1 and part 3 its sine, which must come out with a plus sign; a
    // flipped sign convention would fail here.
    for (std::uint32_t part = 2; part <= 3; ++part) {
      std::vector<float> c(n, 0.0f);
      c[part] = 1.0f;
      const std::vector<float> x = Transform(c);
      for (std::uint32_t t = 0; t < n; ++t) {
        const double angle = 2 * kPi * t / n;
        const double expected = part == 2 ? std::cos(angle) : std::sin(angle);
        ASSERT_NEAR(x[t], expected, 2e-6) << "N " << n << " part " << part << " t " << t;
      }
    }
  }
}

TEST_F(TransformTest, MatchesTheDirectSumOnRandomSpectra) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> value(-30000.0f, 30000.0f);
  for (std::uint32_t n : kBlockLengths) {
    std::vector<float> c(n);
    for (float& v : c) v = value(rng);
    const std::vector<double> exact =
        test::DirectInverseTransform(std::vector<double>(c.begin(), c.end()));
    const std::vector<float> x = Transform(c);
    double peak = 0;
    // The tolerance scales with the largest exact value: a peak of 1,000,000 allows an error of
    // 0.5.
    for (double v : exact) peak = std::max(peak, std::fabs(v));
    for (std::uint32_t t = 0; t < n; ++t) {
      // 32-bit floats through log2 N stages: errors stay within a few parts in 10^7 of
      // the signal's peak.
      ASSERT_NEAR(x[t], exact[t], peak * 5e-7) << "N " << n << " t " << t;
    }
  }
}

TEST(ComplexFftTest, MatchesTheDefinitionForEverySize) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (std::uint32_t points = 16; points <= kMaxFftPoints; points *= 2) {
    // Half a float per point, matching the n / 4 floats kept for a block of n floats, which is n /
    // 2 complex points.
    std::vector<float> table(points / 2);
    BuildComplexFftTable(table.data(), points);
    std::vector<float> data(2 * points);
    for (float& v : data) v = value(rng);
    std::vector<std::complex<double>> expected(points);
    for (std::uint32_t q = 0; q < points; ++q) {
      for (std::uint32_t m = 0; m < points; ++m) {
        // Taking m * q modulo the size keeps the angle within one turn and so keeps its precision:
        // for 16 points, 15 * 15 = 225 becomes 1.
        const double angle = -2 * kPi * static_cast<double>((std::uint64_t{m} * q) % points) / points;
        expected[q] += std::complex<double>(data[2 * m], data[2 * m + 1]) *
                       std::polar(1.0, angle);
      }
    }
    ComplexFft(data.data(), points, table.data());
    for (std::uint32_t q = 0; q < points; ++q) {
      // The allowed error grows with the root of the size, from 4e-5 at 16 points.
      ASSERT_NEAR(data[2 * q], expected[q].real(), 1e-5 * std::sqrt(points)) << points << " " << q;
      ASSERT_NEAR(data[2 * q + 1], expected[q].imag(), 1e-5 * std::sqrt(points)) << points << " " << q;
    }
  }
}

}  // namespace
}  // namespace zarn
