/*
 * Checks the inverse transform and the quantizer tables against slow versions of the same
 * arithmetic written out in the tests. ByRule rebuilds both tables from base values, while
 * Reference1D and ReferencePixels redo the transform with every 32-bit wrap made explicit. Each
 * random or extreme block then goes through the library's output forms (raw values, intra bytes,
 * doubled pixels, sum with a prediction), and every form must match the reference bit for bit. The
 * limits test also switches the global CPU feature mask to reach the portable and vector routines
 * one by one, and has to put it back afterwards.
 */
#include "video/inverse_transform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "video/coefficient_placement.h"
#include "video/quant_tables.h"
#include "base/cpu_features.h"
#include "video/transform_routines.h"

namespace zarn {
namespace {

// The quantizer rule worked out again here, in double at run time.
QuantTable ByRule(const int (&base)[64], const std::vector<std::vector<int>>& bumps) {
  // The factor for position p = 8 * row + column is 4096 * base * axis(row) * axis(column) *
  // scale, rounded to nearest. With base 16, position 0 gives 4096 * 16 = 65536 at scale 1, and
  // 65536 * 44 = 2883584 at the last scale.
  const double pi = std::acos(-1.0);
  const double scales[16] = {1, 4.0 / 3, 5.0 / 3, 2, 8.0 / 3, 7.0 / 2, 4, 5, 6, 8, 12, 17, 22, 28, 34, 44};
  auto axis = [&](int k) { return k == 0 ? 1.0 : std::sqrt(2.0) * std::cos(k * pi / 16); };
  QuantTable table{};
  for (int q = 0; q < 16; ++q) {
    for (int p = 0; p < 64; ++p) {
      // The volatile store forces the product to a plain double, so extra precision held in a
      // register cannot tip a value near one half to the other side in the floor below.
      volatile double v = 4096.0 * base[p] * axis(p / 8) * axis(p % 8) * scales[q];
      table[q][p] = static_cast<std::int32_t>(std::floor(v + 0.5));
    }
  }
  // Each row is a quantizer index followed by the positions whose rounded value must go up by one:
  // {5, 33} adds 1 to table[5][33]. A position listed twice would be raised twice.
  for (const auto& row : bumps) {
    for (std::size_t k = 1; k < row.size(); ++k) ++table[row[0]][row[k]];
  }
  return table;
}

TEST(QuantTables, FollowTheRuleWithItsCorrections) {
  const int intraBase[64] = {16, 16, 16, 19, 16, 19, 22, 22, 22, 22, 26, 24, 26, 22, 22, 27,
                             27, 27, 26, 26, 26, 29, 29, 29, 27, 27, 27, 26, 34, 34, 34, 29,
                             29, 29, 27, 27, 37, 34, 34, 32, 32, 29, 29, 38, 37, 35, 35, 34,
                             35, 40, 40, 40, 38, 38, 48, 48, 46, 46, 58, 56, 56, 69, 69, 83};
  const int interBase[64] = {16, 17, 17, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 20, 21,
                             21, 21, 21, 21, 21, 22, 22, 22, 22, 22, 22, 22, 23, 23, 23, 23,
                             23, 23, 23, 23, 24, 24, 24, 25, 24, 24, 24, 25, 26, 26, 26, 26,
                             25, 27, 27, 27, 27, 27, 28, 28, 28, 28, 30, 30, 30, 31, 31, 33};
  // These corrections belong to the exact base values above and the rounding in ByRule; changing
  // either one means working the lists out again.
  const QuantTable intra = ByRule(intraBase, {{5, 33},
                                              {6, 48, 53},
                                              {7, 10, 21, 42},
                                              {9, 8, 24, 35},
                                              {10, 25, 48},
                                              {11, 2, 6, 20, 24, 28, 33, 35},
                                              {12, 37, 40, 51, 59},
                                              {13, 2, 11, 12, 20, 29, 31, 48, 60},
                                              {14, 1, 10, 11, 17, 18, 19, 21, 25, 26, 29, 42},
                                              {15, 21, 42, 44, 46, 48}});
  const QuantTable inter = ByRule(interBase, {{0, 18},
                                              {1, 27},
                                              {3, 33},
                                              {4, 34},
                                              {7, 18},
                                              {8, 33},
                                              {9, 34, 61},
                                              {10, 3, 37, 40},
                                              {11, 13, 16, 18, 20, 25, 43},
                                              {12, 14, 19, 26, 30, 33},
                                              {13, 43, 48, 49},
                                              {14, 10, 19, 22, 26, 33, 54},
                                              {15, 12, 17, 22, 25, 27, 41, 55}});
  EXPECT_EQ(kIntraQuantTable, intra);
  EXPECT_EQ(kInterQuantTable, inter);
}

// Literal values that do not pass through ByRule, so a mistake shared by the rule and the tables
// would still show here. The first entry of row 15 is 44 times that of row 0.
TEST(QuantTables, ReferenceRows) {
  const std::int32_t intra0[16] = {65536,  90901,  85627,  91511,  65536, 61146, 48768, 24862,
                                   124989, 173365, 192998, 160332, 147714, 98203, 67644, 42322};
  for (int p = 0; p < 16; ++p) EXPECT_EQ(kIntraQuantTable[0][p], intra0[p]) << p;
  const std::int32_t intra15[4] = {2883584, 3999646, 3767584, 4026499};
  const std::int32_t inter0[8] = {65536, 96582, 90979, 86695, 73728, 57928, 42118, 21472};
  const std::int32_t inter15[4] = {2883584, 4249624, 4003058, 3814578};
  for (int p = 0; p < 4; ++p) EXPECT_EQ(kIntraQuantTable[15][p], intra15[p]);
  for (int p = 0; p < 8; ++p) EXPECT_EQ(kInterQuantTable[0][p], inter0[p]);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(kInterQuantTable[15][p], inter15[p]);
}

// The transform exactly as described, on 64-bit values wrapped to 32 bits after every
// step.
std::int32_t W(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }
// The product is wrapped to 32 bits before the shift, so an overflow loses its high bits first.
// The shift makes 2048 stand for 1.0 and rounds down, also below zero: M(100, 2896) is 141, but
// M(-1, 2896) is -2, not -1. Factors therefore can't be moved across a negation without changing
// results.
std::int32_t M(std::int32_t a, std::int32_t k) { return W(std::int64_t{W(std::int64_t{a} * k)} >> 11); }

void Reference1D(const std::int32_t x[8], std::int32_t y[8]) {
  // The even inputs 0, 2, 4 and 6 make b0 to b3, and the odd inputs make d0 and f4 to f6. The
  // outputs are sums and differences of the two halves.
  const std::int32_t a0 = W(std::int64_t{x[0]} + x[4]), a1 = W(std::int64_t{x[0]} - x[4]);
  const std::int32_t a2 = W(std::int64_t{x[2]} + x[6]);
  const std::int32_t a3 = W(std::int64_t{M(W(std::int64_t{x[2]} - x[6]), 2896)} - a2);
  const std::int32_t b0 = W(std::int64_t{a0} + a2), b1 = W(std::int64_t{a1} + a3);
  const std::int32_t b2 = W(std::int64_t{a1} - a3), b3 = W(std::int64_t{a0} - a2);
  const std::int32_t c0 = W(std::int64_t{x[3]} + x[5]), c1 = W(std::int64_t{x[5]} - x[3]);
  const std::int32_t c2 = W(std::int64_t{x[1]} + x[7]), c3 = W(std::int64_t{x[1]} - x[7]);
  const std::int32_t d0 = W(std::int64_t{c0} + c2);
  // This product is shared by f6 and f4. The order below matters: f5 needs the finished f6, and f4
  // needs the finished f5. Regrouping the terms into separate products would round differently.
  const std::int32_t e = M(W(std::int64_t{c1} + c3), 3784);
  const std::int32_t f6 = W(std::int64_t{M(c1, -5352)} - d0 + e);
  const std::int32_t f5 = W(std::int64_t{M(W(std::int64_t{c2} - c0), 2896)} - f6);
  const std::int32_t f4 = W(std::int64_t{M(c3, 2217)} - e + f5);
  y[0] = W(std::int64_t{b0} + d0);
  y[1] = W(std::int64_t{b1} + f6);
  y[2] = W(std::int64_t{b2} + f5);
  // The signs are swapped for this pair: output 3 takes the difference and output 4 the sum,
  // unlike the other three pairs.
  y[3] = W(std::int64_t{b3} - f4);
  y[4] = W(std::int64_t{b3} + f4);
  y[5] = W(std::int64_t{b2} - f5);
  y[6] = W(std::int64_t{b1} - f6);
  y[7] = W(std::int64_t{b0} - d0);
}

std::array<std::int32_t, 64> ReferencePixels(const std::array<std::int16_t, 64>& coef, const std::int32_t* q) {
  std::int32_t mid[64];
  // Columns come first, then rows. Each M drops low bits, so swapping the passes could change the
  // result. Coefficients are multiplied by their factor and shifted down by 11 as they are loaded.
  for (int k = 0; k < 8; ++k) {
    std::int32_t x[8], y[8];
    for (int r = 0; r < 8; ++r) x[r] = W(std::int64_t{W(std::int64_t{coef[8 * r + k]} * q[8 * r + k])} >> 11);
    Reference1D(x, y);
    for (int r = 0; r < 8; ++r) mid[8 * r + k] = y[r];
  }
  std::array<std::int32_t, 64> out{};
  for (int r = 0; r < 8; ++r) {
    std::int32_t y[8];
    Reference1D(mid + 8 * r, y);
    // Adding 127 before the shift by 8 rounds to nearest with exact halves going down: 128 gives 0
    // and 129 gives 1. The result is not clamped to a pixel's range; callers compare all 32 bits
    // or take the low byte.
    for (int k = 0; k < 8; ++k) out[8 * r + k] = W(std::int64_t{W(std::int64_t{y[k]} + 127)} >> 8);
  }
  return out;
}

TEST(InverseTransform, DcOnlyBlocks) {
  std::array<std::int16_t, 64> coef{};
  std::uint8_t block[64];
  // A lone DC value passes through both passes unchanged, so the pixel is (dc * 32 + 127) >> 8,
  // cut to its low byte. For 2044 that is 65535 >> 8 = 255; for 2045 it is 256, which wraps to 0
  // instead of saturating. For -5 it is -33 >> 8 = -1, seen as 255.
  for (const auto& [dc, pixel] : std::vector<std::pair<int, int>>{{1024, 128}, {0, 0}, {2044, 255}, {2045, 0},
                                                                  {-1, 0}, {-5, 255}, {8, 1}}) {
    coef[0] = static_cast<std::int16_t>(dc);
    TransformIntra(coef.data(), kIntraQuantTable[0].data(), block, 8);
    for (std::uint8_t p : block) ASSERT_EQ(p, pixel) << dc;
    EXPECT_EQ(DcOnlyPixel(coef[0], kIntraQuantTable[0][0]), pixel) << dc;
  }
}

TEST(InverseTransform, MatchesTheDescribedArithmeticOnRandomBlocks) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 3000; ++trial) {
    std::array<std::int16_t, 64> coef{};
    // Kind 2 fills the whole block with values from -256 to 255, and kind 3 uses the full 16-bit
    // range. The fixed seed makes a failing trial number reproducible.
    const int kind = trial % 4;
    for (int p = 0; p < 64; ++p) {
      if (kind == 0 && random() % 8 != 0) continue;      // sparse: columns often empty
      if (kind == 1 && p % 8 != 0 && p >= 8) continue;    // first column and first row only
      const int range = kind == 3 ? 65536 : 512;          // kind 3 overflows 32 bits freely
      coef[p] = static_cast<std::int16_t>(static_cast<int>(random() % static_cast<unsigned>(range)) - range / 2);
    }
    // Odd trials take the inter table, so kinds 1 and 3 run with inter factors and kinds 0 and 2
    // with intra factors.
    const std::int32_t* q = (trial & 1 ? kInterQuantTable : kIntraQuantTable)[random() % 16].data();
    const auto expected = ReferencePixels(coef, q);
    std::int32_t values[64];
    InverseTransformValues(coef.data(), q, values);
    for (int p = 0; p < 64; ++p) ASSERT_EQ(values[p], expected[p]) << trial << " @" << p;
    // The shortcuts taken from the nonzero flags give the same values.
    std::uint32_t nonzero = 0;
    // Index j runs in coefficient order and is mapped to its place in the block. DC (j = 0) is
    // left out, so a block with nothing but DC has flags of zero.
    for (int j = 1; j < 64; ++j) nonzero |= coef[kCoefficientPlacement[j]] != 0 ? CoefficientFlag(j) : 0;
    InverseTransformValues(coef.data(), q, values, nonzero);
    for (int p = 0; p < 64; ++p) ASSERT_EQ(values[p], expected[p]) << trial << " flags @" << p;

    std::uint8_t intra[64], doubled[256], inter[64], prediction[64];
    for (int p = 0; p < 64; ++p) prediction[p] = static_cast<std::uint8_t>(random());
    TransformIntra(coef.data(), q, intra, 8, nonzero);
    TransformIntraDoubled(coef.data(), q, doubled, 16, nonzero);
    TransformInterAdd(coef.data(), q, prediction, inter, 8, nonzero);
    for (int p = 0; p < 64; ++p) {
      const std::uint8_t low = static_cast<std::uint8_t>(expected[p]);
      ASSERT_EQ(intra[p], low);
      // The sum wraps modulo 256 and is not clamped: a prediction of 200 plus 100 gives 44.
      ASSERT_EQ(inter[p], static_cast<std::uint8_t>(prediction[p] + low));
      const int r = p / 8, c = p % 8;
      // The four values of d walk the 2 by 2 square for one source pixel. For p = 9 with a pitch
      // of 16 these are bytes 34, 35, 50 and 51.
      for (int d = 0; d < 4; ++d) ASSERT_EQ(doubled[(2 * r + d / 2) * 16 + 2 * c + d % 2], low);
    }
  }
}

// Blocks at the limits of the 16-bit coefficients and of 32-bit factors, where every
// product and sum wraps around: each output form (including the vector form where the
// processor has it) agrees with the described arithmetic, with and without the flags.
TEST(InverseTransform, MatchesTheDescribedArithmeticAtTheLimits) {
  const std::int16_t extremes[] = {32767, -32768, -1, 1, 16384, -16385, 255, -256};
  QuantRow wide{};
  const std::int32_t factors[] = {2147483647, -2147483647 - 1, 65535, 65536, 32767, 32768, -1, 0x12345678};
  // The index is (5 * column + row) % 8, and since 5 is odd, every row and every column of the
  // block meets all eight factors.
  for (int p = 0; p < 64; ++p) wide[p] = factors[(p * 5 + p / 8) % 8];
  const std::int32_t* tables[] = {kIntraQuantTable[15].data(), kInterQuantTable[15].data(), kIntraQuantTable[0].data(),
                                  wide.data()};
  std::mt19937 random(11);
  for (int trial = 0; trial < 2000; ++trial) {
    std::array<std::int16_t, 64> coef{};
    const int kind = trial % 5;
    for (int p = 0; p < 64; ++p) {
      const std::int16_t value = extremes[random() % 8];
      if (kind == 0) coef[p] = value;                                  // every coefficient
      if (kind == 1 && p % 8 == trial / 5 % 8) coef[p] = value;        // one column
      if (kind == 2 && p / 8 == trial / 5 % 8) coef[p] = value;        // one row
      if (kind == 3 && random() % 16 == 0) coef[p] = value;            // a few
      // The 2000 trials give 400 blocks of this kind, so each of the 64 positions is tried at
      // least six times.
      if (kind == 4 && p == static_cast<int>(trial / 5 % 64)) coef[p] = value;  // just one
    }
    // The table changes once per group of five trials, so all five kinds of a group run with the
    // same factors.
    const std::int32_t* q = tables[trial / 5 % 4];
    const auto expected = ReferencePixels(coef, q);
    std::uint32_t nonzero = 0;
    for (int j = 1; j < 64; ++j) nonzero |= coef[kCoefficientPlacement[j]] != 0 ? CoefficientFlag(j) : 0;
    for (const std::uint32_t flags : {kAnyCoefficients, nonzero}) {
      std::int32_t values[64];
      InverseTransformValues(coef.data(), q, values, flags);
      std::uint8_t intra[64], doubled[256], inter[64], prediction[64];
      for (int p = 0; p < 64; ++p) prediction[p] = static_cast<std::uint8_t>(random());
      TransformIntra(coef.data(), q, intra, 8, flags);
      TransformIntraDoubled(coef.data(), q, doubled, 16, flags);
      TransformInterAdd(coef.data(), q, prediction, inter, 8, flags);
      // Each vector form this processor can run, picked tier by tier through the mask
      // (the decoder uses only the widest).
      std::vector<std::array<std::uint8_t, 64>> forms, added;
      // The prediction and the sum at pitches of their own (as in a plane).
      std::array<std::uint8_t, 8 * 24> spread{};
      for (int p = 0; p < 64; ++p) spread[(p / 8) * 24 + p % 8] = prediction[p];
      // Also in place, as a movie with one picture buffer draws.
      auto addInPlanes = [&](auto&& add) {
        std::array<std::uint8_t, 8 * 40> sum{};
        add(spread.data(), 24, sum.data(), 40);
        // This reference is good only until the next emplace_back on added, which may move the
        // storage; it is filled before then.
        std::array<std::uint8_t, 64>& out = added.emplace_back();
        for (int p = 0; p < 64; ++p) out[p] = sum[(p / 8) * 40 + p % 8];
        // The in-place run overwrites its source, so it works on a copy and leaves spread intact
        // for the forms that follow.
        std::array<std::uint8_t, 8 * 24> same = spread;
        add(same.data(), 24, same.data(), 24);
        std::array<std::uint8_t, 64>& inPlace = added.emplace_back();
        for (int p = 0; p < 64; ++p) inPlace[p] = same[(p / 8) * 24 + p % 8];
      };
      SetCpuFeatureMask(0);  // the portable passes
      TransformIntra(coef.data(), q, forms.emplace_back().data(), 8, flags);
      addInPlanes([&](const std::uint8_t* src, std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t dstPitch) {
        TransformInterAddFrom(coef.data(), q, src, srcPitch, dst, dstPitch, flags);
      });
      for (const CpuFlags tier : {CpuVectorUnit | CpuSse2, CpuAllFeatures}) {
        SetCpuFeatureMask(tier);
        // The routine pointer is null when the current mask offers no vector form, and that tier
        // then adds nothing to compare.
        if (const TransformBytesRoutine form = VideoTransformRoutines().transformBytes)
          form(coef.data(), q, forms.emplace_back().data());
        if (const TransformAddRoutine form = VideoTransformRoutines().transformAdd) {
          addInPlanes([&](const std::uint8_t* src, std::uint32_t srcPitch, std::uint8_t* dst, std::uint32_t dstPitch) {
            form(coef.data(), q, src, srcPitch, dst, dstPitch);
          });
        }
      }
      // Restored before the checks below, because a failing ASSERT returns from the test at once
      // and would otherwise leave a narrowed mask for later tests.
      SetCpuFeatureMask(CpuAllFeatures);
      for (int p = 0; p < 64; ++p) {
        for (const auto& form : forms) ASSERT_EQ(form[p], static_cast<std::uint8_t>(expected[p])) << trial << " @" << p;
        for (const auto& sum : added) {
          ASSERT_EQ(sum[p], static_cast<std::uint8_t>(prediction[p] + expected[p])) << trial << " @" << p;
        }
        ASSERT_EQ(values[p], expected[p]) << trial << " @" << p;
        const std::uint8_t low = static_cast<std::uint8_t>(expected[p]);
        ASSERT_EQ(intra[p], low) << trial << " @" << p;
        ASSERT_EQ(inter[p], static_cast<std::uint8_t>(prediction[p] + low)) << trial << " @" << p;
        // Only two diagonal corners of each 2 by 2 square are compared here; the random test above
        // compares all four.
        ASSERT_EQ(doubled[(2 * (p / 8)) * 16 + 2 * (p % 8)], low) << trial << " @" << p;
        ASSERT_EQ(doubled[(2 * (p / 8) + 1) * 16 + 2 * (p % 8) + 1], low) << trial << " @" << p;
      }
    }
  }
}

TEST(InverseTransform, WritesOnlyItsBlockAtThePitch) {
  std::array<std::int16_t, 64> coef{};
  coef[0] = 1024;
  // A second nonzero coefficient, so that the block is not DC only. The block starts at row 8,
  // column 8, which leaves an 8-pixel border on all four sides to reveal stray writes.
  coef[9] = -300;
  std::vector<std::uint8_t> plane(24 * 24, 0xEE);
  TransformIntra(coef.data(), kIntraQuantTable[3].data(), plane.data() + 24 * 8 + 8, 24);
  std::vector<std::uint8_t> big(40 * 40, 0xEE);
  TransformIntraDoubled(coef.data(), kIntraQuantTable[3].data(), big.data() + 40 * 8 + 8, 40);
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 24; ++x) {
      if (x < 8 || x >= 16 || y < 8 || y >= 16) {
        EXPECT_EQ(plane[y * 24 + x], 0xEE);
      }
    }
  }
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      // The doubled block is 16 pixels on a side, so it covers rows and columns 8 to 23 of the 40.
      if (x < 8 || x >= 24 || y < 8 || y >= 24) {
        EXPECT_EQ(big[y * 40 + x], 0xEE);
      }
    }
  }
}

}  // namespace
}  // namespace zarn
