// The encoder's kernels: every vector form this processor has gives exactly what the
// portable form gives, on random blocks at odd pitches and on the edge values; the
// portable forms against the sums they stand for, written out here.
#include <bit>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "encoder/video/encoder_kernels.h"
#include "encoder/video/forward_transform.h"
#include "tests/support/cpu_tiers.h"

namespace zarn::encoder {
namespace {

using test::CpuTiers;
using test::ScopedCpuMask;
using test::TierName;

// Two planes of random bytes with some blocks at the extremes (all 0, all 255).
struct Planes {
  // 43 bytes, not a multiple of 8, so successive rows of a block start at different alignments.
  static constexpr std::uint32_t kPitch = 8 * 5 + 3;
  // b is initialised from a, so a has to be declared first. Both hold 24 rows, and the offsets
  // used in the tests are chosen to stay inside them.
  std::vector<std::uint8_t> a = std::vector<std::uint8_t>(kPitch * 24), b = a;
  explicit Planes(std::uint32_t seed) {
    std::mt19937 random(seed);
    for (std::size_t k = 0; k < a.size(); ++k) {
      a[k] = static_cast<std::uint8_t>(random());
      b[k] = static_cast<std::uint8_t>(random());
    }
    // Only the top left block is extreme, 255 in a against 0 in b, so a test meets it only at
    // offsets that overlap that corner.
    for (std::uint32_t r = 0; r < 8; ++r) {
      std::memset(&a[r * kPitch], 255, 8);
      std::memset(&b[r * kPitch], 0, 8);
    }
  }
};

TEST(EncoderKernels, PortableFormsAreTheSumsTheyStandFor) {
  const EncoderKernels& k = PortableKernels();
  const Planes p(3);
  for (std::uint32_t x : {0u, 5u, 21u}) {
    // b starts three rows down. At x = 0 the block of a is all 255 and the first five rows of b's
    // are 0, so those differences are 255; at x = 21 both blocks are purely random.
    const std::uint8_t *a = p.a.data() + x, *b = p.b.data() + 3 * Planes::kPitch + x;
    std::uint32_t sad = 0, sse = 0;
    std::int64_t h[8][8] = {};
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        const int d = a[r * Planes::kPitch + c] - b[r * Planes::kPitch + c];
        sad += static_cast<std::uint32_t>(std::abs(d));
        sse += static_cast<std::uint32_t>(d * d);
        // The Hadamard matrix of order 8: (-1)^popcount(i & j).
        for (int u = 0; u < 8; ++u) {
          // The popcount of an exclusive or has the same parity as the two popcounts added, so one
          // test gives the product of the row and column signs. For u & r = 1 and v & c = 2 the
          // xor is 3, two bits, and d is added.
          for (int v = 0; v < 8; ++v) h[u][v] += (__builtin_popcount((u & r) ^ (v & c)) & 1 ? -d : d);
        }
      }
    }
    std::uint32_t detail = 0;
    for (int u = 0; u < 8; ++u) {
      // h[0][0] is the plain sum of the differences. It stays out of the detail and is checked by
      // itself through the kernel's last argument.
      for (int v = 0; v < 8; ++v) detail += (u | v) ? static_cast<std::uint32_t>(std::llabs(h[u][v])) : 0;
    }
    EXPECT_EQ(k.sad8x8(a, Planes::kPitch, b, Planes::kPitch), sad);
    EXPECT_EQ(k.sse8x8(a, Planes::kPitch, b, Planes::kPitch), sse);
    std::int32_t sum = 0;
    EXPECT_EQ(k.hadamardDetail8x8(a, Planes::kPitch, b, Planes::kPitch, &sum), detail / 4);
    EXPECT_EQ(sum, h[0][0]);
  }
  // Both start at -1, which no right answer equals, so the kernel has to write them.
  int count = -1, sum = -1;
  std::uint8_t values[64];
  for (int i = 0; i < 64; ++i) values[i] = static_cast<std::uint8_t>(4 * i);
  k.splitAbove(values, 100, &count, &sum);
  // Only values strictly above the threshold count: 4 * 25 = 100 is left out, and i = 26 to 63
  // makes 38 values.
  EXPECT_EQ(count, 38);  // 104 .. 252
  EXPECT_EQ(sum, 4 * (26 + 63) * 38 / 2);
}

TEST(EncoderKernels, EveryFormGivesThePortableResults) {
  const EncoderKernels& portable = PortableKernels();
  const TransformTables& tables = GetTransformTables();
  std::mt19937 random(17);
  for (const CpuFlags tier : CpuTiers()) {
    SCOPED_TRACE(TierName(tier));
    // The mask has to be in place before Kernels() is called, so that the forms fetched are those
    // of this tier.
    const ScopedCpuMask mask(tier);
    const EncoderKernels& k = Kernels();
    for (int trial = 0; trial < 300; ++trial) {
      const Planes p(static_cast<std::uint32_t>(trial));
      const std::uint32_t x = trial % 29, y = trial % 13;
      const std::uint8_t* a = p.a.data() + y * Planes::kPitch + x;
      // b moves against a: at x = 3, y = 2 a starts at row 2, column 3 and b at row 10, column 25.
      // Neither block goes below row 19, and b starts at column 28 at most.
      const std::uint8_t* b = p.b.data() + (12 - y) * Planes::kPitch + (28 - x);
      ASSERT_EQ(k.sad8x8(a, Planes::kPitch, b, Planes::kPitch), portable.sad8x8(a, Planes::kPitch, b, Planes::kPitch));
      ASSERT_EQ(k.sse8x8(a, Planes::kPitch, b, Planes::kPitch), portable.sse8x8(a, Planes::kPitch, b, Planes::kPitch));
      // Eight offsets along a row, from b or seven bytes to its left.
      const std::uint8_t* along = b - (trial % 2 == 1 && x <= 21 ? 7 : 0);
      std::uint32_t row[8];
      // Eight offsets of an eight byte block take 15 columns. From column 28 that ends at 42, the
      // last byte of the row; stepping back seven needs x <= 21, or the start would fall before
      // the row.
      k.sad8x8Row(a, Planes::kPitch, along, Planes::kPitch, row);
      for (int i = 0; i < 8; ++i) ASSERT_EQ(row[i], portable.sad8x8(a, Planes::kPitch, along + i, Planes::kPitch)) << i;
      std::int32_t sums[2];
      for (const std::uint8_t* other : {b, static_cast<const std::uint8_t*>(nullptr)}) {
        ASSERT_EQ(k.hadamardDetail8x8(a, Planes::kPitch, other, Planes::kPitch, &sums[0]),
                  portable.hadamardDetail8x8(a, Planes::kPitch, other, Planes::kPitch, &sums[1]));
        ASSERT_EQ(sums[0], sums[1]);
      }
      // Pixels, and differences at the extremes.
      std::int16_t values[64];
      for (int i = 0; i < 64; ++i) {
        values[i] = trial % 3 == 0 ? static_cast<std::int16_t>(random() % 256)
                                   : static_cast<std::int16_t>(static_cast<int>(random() % 511) - 255);
      }
      // All 64 differences at their lowest drive the sums of the transform to their largest size.
      if (trial == 1) std::fill(values, values + 64, std::int16_t{-255});
      float got[64], want[64];
      k.forwardTransform(values, tables.forward, tables.forwardTransposed, got);
      portable.forwardTransform(values, tables.forward, tables.forwardTransposed, want);
      // Bytes are compared, not values, so a form that adds in another order and rounds
      // differently fails, as does -0 in place of 0.
      ASSERT_EQ(std::memcmp(got, want, sizeof got), 0);
      // Every quantizer row of both tables, lambdas from none to large.
      const int inter = trial % 2;
      const unsigned q = static_cast<unsigned>(trial % 16);
      const float lambda = trial % 5 == 0 ? 0.0f : static_cast<float>(random() % 4000) / 10.0f;
      std::int16_t levels[2][64] = {};
      std::int8_t widths[2][64] = {};
      float distortion[2][64], zero[2][64];
      // Both forms quantize the portable coefficients, so a mismatch below comes from the
      // quantizer alone.
      k.quantizeLevels(want, tables.scale[inter][q], tables.weight[inter][q], lambda, levels[0], widths[0],
                       distortion[0], zero[0]);
      portable.quantizeLevels(want, tables.scale[inter][q], tables.weight[inter][q], lambda, levels[1], widths[1],
                              distortion[1], zero[1]);
      // Entry 0 is left out of all four comparisons. The two float arrays start unset, so
      // comparing it would depend on the kernels writing it.
      ASSERT_EQ(std::memcmp(levels[0] + 1, levels[1] + 1, 63 * sizeof(std::int16_t)), 0) << "trial " << trial;
      ASSERT_EQ(std::memcmp(widths[0] + 1, widths[1] + 1, 63), 0) << "trial " << trial;
      for (int j = 1; j < 64; ++j) {
        const int magnitude = levels[1][j] < 0 ? -levels[1][j] : levels[1][j];
        // The width is the position of the highest set bit of the magnitude: -1 for level 0, 0 for
        // 1, 1 for 2 and 3, 2 for 5.
        ASSERT_EQ(widths[1][j], static_cast<int>(std::bit_width(static_cast<unsigned>(magnitude))) - 1) << j;
      }
      ASSERT_EQ(std::memcmp(distortion[0] + 1, distortion[1] + 1, 63 * sizeof(float)), 0) << "trial " << trial;
      ASSERT_EQ(std::memcmp(zero[0] + 1, zero[1] + 1, 63 * sizeof(float)), 0) << "trial " << trial;
      int counts[2], totals[2];
      // Every seventh trial takes an end of the range: 0 on odd trials such as 7, and 255 on even
      // ones such as 14, where no byte can lie above it.
      const int threshold = trial % 7 == 0 ? (trial % 2 ? 0 : 255) : static_cast<int>(random() % 256);
      k.splitAbove(a, threshold, &counts[0], &totals[0]);
      portable.splitAbove(a, threshold, &counts[1], &totals[1]);
      ASSERT_EQ(counts[0], counts[1]);
      ASSERT_EQ(totals[0], totals[1]);
    }
  }
}

}  // namespace
}  // namespace zarn::encoder
