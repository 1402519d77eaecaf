// Conversion to 16-bit samples and the cross-fade between blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "audio/audio_sample_output.h"
#include "tests/support/cpu_tiers.h"

namespace zarn {
namespace {

// Holds sample conversion and block cross-fading to exact integer results. Conversion must act as
// if x times gain were formed without error, rounded half to even and clamped to 16 bits, with NaN
// giving 0. The cross-fade mixes the kept tail of the old block into the first v samples of the
// new one, then stores the new block's last v samples as the next tail, so both buffers change in
// one call. Two tests repeat the comparison under each CPU tier's mask, which holds every tier to
// the same answers.
TEST(SampleOutputTest, RoundsHalfToEvenAndClamps) {
  // gain 0.03125 (N = 4096) makes each product exact: y = x / 32.
  const float inf = std::numeric_limits<float>::infinity();
  // 80 / 32 = 2.5 goes to 2 and 112 / 32 = 3.5 to 4, while 80.03125 is just past the tie and gives
  // 3. At the top, 1048560 / 32 = 32767.5 rounds to 32768 and must then clamp to 32767.
  struct {
    float x;
    std::int16_t sample;
  } cases[] = {
      {80.0f, 2},         {112.0f, 4},         {-80.0f, -2},       {-112.0f, -4},
      {16.0f, 0},         {-16.0f, 0},         {48.0f, 2},         {80.03125f, 3},
      {1280000.0f, 32767}, {-1280000.0f, -32768}, {1048560.0f, 32767}, {1048576.0f, 32767},
      {-1048592.0f, -32768}, {-1048608.0f, -32768}, {inf, 32767},   {-inf, -32768},
      {std::numeric_limits<float>::quiet_NaN(), 0}, {3.0e38f, 32767},
  };
  for (const auto& c : cases) {
    // No case expects 12345, so an output that was not written shows up as a failure.
    std::int16_t out = 12345;
    ConvertSamples(&c.x, 1, 0.03125f, &out);
    EXPECT_EQ(out, c.sample) << "x " << c.x;
  }
  // The same values in every lane position of the vector paths.
  std::vector<float> x;
  std::vector<std::int16_t> expected;
  // Each round adds 18 cases and one zero, 19 values, so a case moves on by 3 lanes of 16 from
  // round to round. As 3 and 16 share no factor, 17 rounds take it through all 16 lanes.
  for (int shift = 0; shift < 17; ++shift) {
    for (const auto& c : cases) {
      x.push_back(c.x);
      expected.push_back(c.sample);
    }
    x.push_back(0.0f);
    expected.push_back(0);
  }
  std::vector<std::int16_t> out(x.size(), 12345);
  ConvertSamples(x.data(), static_cast<std::uint32_t>(x.size()), 0.03125f, out.data());
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(out[i], expected[i]) << i << " x " << x[i];
}

TEST(SampleOutputTest, ProductIsFormedExactly) {
  const float gain = 0.044194173f;
  std::int16_t out = 0;
  const float fiveHundred = 500.0f;
  ConvertSamples(&fiveHundred, 1, gain, &out);
  EXPECT_EQ(out, 22);  // 500 x 0.044194173 = 22.097

  // Values whose exact product lies just below a tie k + 0.5 while the product rounded
  // to a float would be the tie itself: the exact product rounds down to k, a float
  // product would round to even.
  int found = 0;
  // Only odd k can tell the two apart: at k = 1 the tie 1.5 rounds to 2 but the exact product
  // rounds to 1. With even k both would give k.
  for (int k = 1; k < 2000 && found < 20; k += 2) {
    const double tie = k + 0.5;
    // The division only gives a first guess; the two loops then step to the largest float whose
    // product stays below the tie. Two 24-bit significands multiply exactly in a double, so these
    // comparisons carry no rounding error.
    float x = static_cast<float>(tie / gain);
    while (static_cast<double>(x) * gain >= tie) x = std::nextafter(x, 0.0f);
    while (static_cast<double>(std::nextafter(x, 1e9f)) * gain < tie) x = std::nextafter(x, 1e9f);
    if (static_cast<float>(static_cast<double>(x) * gain) != static_cast<float>(tie)) continue;
    ++found;
    ConvertSamples(&x, 1, gain, &out);
    EXPECT_EQ(out, k) << "x " << x;
  }
  // Without this the test would pass even if the search had found no value to check.
  EXPECT_GT(found, 0);
}

TEST(SampleOutputTest, AgreesWithTheExactRuleOnEveryKindOfValue) {
  // Random values over all magnitudes, values at and next to every tie the float
  // product can land on, and the limits, for each block length's gain.
  for (const CpuFlags tier : test::CpuTiers()) {
    SCOPED_TRACE(test::TierName(tier));
    test::ScopedCpuMask mask(tier);
    // Seeded inside the tier loop, so each tier converts the same values.
    std::mt19937 rng(17);
    for (const float gain : {0.088388346f, 0.0625f, 0.044194173f, 0.03125f}) {
      std::vector<float> x;
      for (int i = 0; i < 4000; ++i) {
        // Scales by 2^0 to 2^39, from values that round to 0 to values far beyond the clamp. C++
        // leaves open which argument draws from rng first, which does no harm because the
        // expectation is computed from x itself.
        x.push_back(std::ldexp(std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng),
                               static_cast<int>(rng() % 40)));
      }
      // The odd step of 7 alternates odd and even k, so ties round both up and down, and the range
      // runs past both 16-bit limits.
      for (int k = -33000; k <= 33000; k += 7) {
        const float tie = static_cast<float>((k + 0.5) / gain);
        // Starts two floats below the tie, so the five pushes cover two below, the tie and two
        // above.
        float v = std::nextafter(std::nextafter(tie, -1e9f), -1e9f);
        for (int i = 0; i < 5; ++i, v = std::nextafter(v, 1e9f)) x.push_back(v);
      }
      while (x.size() % 16) x.push_back(0.0f);
      std::vector<std::int16_t> out(x.size());
      for (std::size_t start = 0; start < x.size(); start += 4096) {
        const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(4096, x.size() - start));
        ConvertSamples(x.data() + start, count, gain, out.data() + start);
      }
      for (std::size_t i = 0; i < x.size(); ++i) {
        const double exact = std::nearbyint(static_cast<double>(x[i]) * gain);
        // Clamping comes before the cast, since converting an out-of-range double to a 16-bit
        // integer is undefined.
        const double clamped = std::min(32767.0, std::max(-32768.0, exact));
        ASSERT_EQ(out[i], static_cast<std::int16_t>(clamped)) << "x " << x[i] << " gain " << gain;
      }
    }
  }
}

TEST(CrossFadeTest, BlendsWithFloorDivisionAndKeepsTheTail) {
  constexpr std::uint32_t n = 2048, v = 128;
  std::vector<std::int16_t> output(n, 0), tail(v, 0);
  tail[0] = 777;
  output[0] = -555;
  tail[1] = 1000;
  output[1] = -1000;
  tail[2] = -1000;
  output[2] = 1000;
  // A ramp from 1 to 382 in the last 128 samples, well clear of the blended start. Its values are
  // all different, so a tail copied from the wrong offset is noticed.
  for (std::uint32_t i = 0; i < v; ++i) output[n - v + i] = static_cast<std::int16_t>(i * 3 + 1);
  CrossFadeAndKeepTail(output.data(), n, v, tail.data(), false);
  EXPECT_EQ(output[0], 777);   // at i = 0 only the old block counts
  EXPECT_EQ(output[1], 984);   // floor((127000 - 1000) / 128)
  EXPECT_EQ(output[2], -969);  // floor((-126000 + 2000) / 128) = floor(-968.75)
  for (std::uint32_t i = 0; i < v; ++i) ASSERT_EQ(tail[i], static_cast<std::int16_t>(i * 3 + 1));
}

TEST(CrossFadeTest, NegativeBlendRoundsTowardsNegativeInfinity) {
  constexpr std::uint32_t n = 2048, v = 128;
  std::vector<std::int16_t> output(n, 0), tail(v, 0);
  tail[1] = -1000;
  output[1] = 1000;
  CrossFadeAndKeepTail(output.data(), n, v, tail.data(), false);
  // Division that truncates towards zero would give -984 here.
  EXPECT_EQ(output[1], -985);  // floor(-126000 / 128) = floor(-984.375)
}

TEST(CrossFadeTest, ExtremeSamplesStayInRange) {
  constexpr std::uint32_t n = 4096, v = 256;
  std::vector<std::int16_t> output(n, 32767), tail(v, -32768);
  CrossFadeAndKeepTail(output.data(), n, v, tail.data(), false);
  for (std::uint32_t i = 0; i < v; ++i) {
    // The weights v - i and i add up to 256, so the mix cannot leave the range of its two inputs.
    // The sum stays within 2^23 in size and fits 32 bits.
    const std::int32_t exact = (-32768 * static_cast<std::int32_t>(v - i) + 32767 * static_cast<std::int32_t>(i));
    ASSERT_EQ(output[i], static_cast<std::int16_t>(std::floor(exact / 256.0))) << i;
  }
}

TEST(CrossFadeTest, FirstBlockIsLeftAsItIs) {
  constexpr std::uint32_t n = 512, v = 32;
  std::vector<std::int16_t> output(n), tail(v, 999);
  for (std::uint32_t i = 0; i < n; ++i) output[i] = static_cast<std::int16_t>(i);
  // With the last argument true nothing is blended, so the 999s must not reach the output. The
  // tail is still filled, here with 480 to 511, ready for the next block to fade from.
  CrossFadeAndKeepTail(output.data(), n, v, tail.data(), true);
  for (std::uint32_t i = 0; i < n; ++i) ASSERT_EQ(output[i], static_cast<std::int16_t>(i));
  for (std::uint32_t i = 0; i < v; ++i) ASSERT_EQ(tail[i], static_cast<std::int16_t>(n - v + i));
}

TEST(CrossFadeTest, EveryOverlapLengthMatchesTheFloorRule) {
  // Random samples over the whole 16-bit range, every position of every overlap length
  // the decoder uses, against the rule in 64-bit arithmetic.
  for (const CpuFlags tier : test::CpuTiers()) {
    SCOPED_TRACE(test::TierName(tier));
    test::ScopedCpuMask mask(tier);
    std::mt19937 rng(5);
    for (std::uint32_t v : {32u, 64u, 128u, 256u}) {
      const std::uint32_t n = 16 * v;
      std::vector<std::int16_t> output(n), tail(v), before;
      for (auto& s : output) s = static_cast<std::int16_t>(rng());
      for (auto& s : tail) s = static_cast<std::int16_t>(rng());
      // Both buffers are overwritten in place, so the rule needs copies of their earlier contents.
      before = output;
      const std::vector<std::int16_t> oldTail = tail;
      CrossFadeAndKeepTail(output.data(), n, v, tail.data(), false);
      for (std::uint32_t i = 0; i < v; ++i) {
        const std::int64_t mixed = std::int64_t{oldTail[i]} * (v - i) + std::int64_t{before[i]} * i;
        // Integer division truncates towards zero, so a negative sum is negated, divided rounding
        // up and negated again: -126000 with v = 128 gives -(126127 / 128) = -985.
        const std::int64_t floored = mixed >= 0 ? mixed / v : -((-mixed + v - 1) / v);
        ASSERT_EQ(output[i], floored) << v << " " << i;
      }
      for (std::uint32_t i = v; i < n; ++i) ASSERT_EQ(output[i], before[i]) << v << " " << i;
      for (std::uint32_t i = 0; i < v; ++i) ASSERT_EQ(tail[i], before[n - v + i]) << v << " " << i;
    }
  }
}

}  // namespace
}  // namespace zarn
