#include "audio/complex_fft.h"

#include <cmath>
#include <initializer_list>

#include "audio/audio_routines.h"
#include "audio/fft_passes.h"

namespace zarn {

namespace {

// The stages of spans 8, 4 and 2 for one group of 8 points, done as one 8-point
// transform, its results stored in natural order: the group's q-th result is result
// q x (points / 8) + `reversedGroup` of the whole transform, written interleaved to out.
void EightPointTail(const float* re, const float* im, float* out, std::uint32_t stride,
                    std::uint32_t reversedGroup) {
  constexpr float kHalfRoot2 = 0.70710678118654752f;
  // Span 8: sums go to the even results, twiddled differences to the odd ones.
  const float a0r = re[0] + re[4], a0i = im[0] + im[4];
  const float a1r = re[1] + re[5], a1i = im[1] + im[5];
  const float a2r = re[2] + re[6], a2i = im[2] + im[6];
  const float a3r = re[3] + re[7], a3i = im[3] + im[7];
  const float d0r = re[0] - re[4], d0i = im[0] - im[4];
  const float d1r = re[1] - re[5], d1i = im[1] - im[5];
  const float d2r = re[2] - re[6], d2i = im[2] - im[6];
  const float d3r = re[3] - re[7], d3i = im[3] - im[7];
  // b1 = d1 (1 - i) / sqrt 2, b2 = -i d2, b3 = -d3 (1 + i) / sqrt 2.
  const float b0r = d0r, b0i = d0i;
  const float b1r = (d1r + d1i) * kHalfRoot2, b1i = (d1i - d1r) * kHalfRoot2;
  const float b2r = d2i, b2i = -d2r;
  const float b3r = (d3i - d3r) * kHalfRoot2, b3i = -(d3r + d3i) * kHalfRoot2;

  // Two 4-point transforms: y -> (y0 + y2) +- (y1 + y3), (y0 - y2) +- (-i)(y1 - y3).
  float* o = out + 2 * reversedGroup;
  const std::uint32_t s = 2 * stride;
  {
    const float s0r = a0r + a2r, s0i = a0i + a2i, s1r = a1r + a3r, s1i = a1i + a3i;
    const float e0r = a0r - a2r, e0i = a0i - a2i, e1r = a1i - a3i, e1i = a3r - a1r;
    o[0] = s0r + s1r;
    o[1] = s0i + s1i;
    o[4 * s] = s0r - s1r;
    o[4 * s + 1] = s0i - s1i;
    o[2 * s] = e0r + e1r;
    o[2 * s + 1] = e0i + e1i;
    o[6 * s] = e0r - e1r;
    o[6 * s + 1] = e0i - e1i;
  }
  {
    const float s0r = b0r + b2r, s0i = b0i + b2i, s1r = b1r + b3r, s1i = b1i + b3i;
    const float e0r = b0r - b2r, e0i = b0i - b2i, e1r = b1i - b3i, e1i = b3r - b1r;
    o[s] = s0r + s1r;
    o[s + 1] = s0i + s1i;
    o[5 * s] = s0r - s1r;
    o[5 * s + 1] = s0i - s1i;
    o[3 * s] = e0r + e1r;
    o[3 * s + 1] = e0i + e1i;
    o[7 * s] = e0r - e1r;
    o[7 * s + 1] = e0i - e1i;
  }
}

// Steps a bit-reversed counter below `size` (a power of two): adds one at the top bit,
// carrying downwards.
std::uint32_t NextReversed(std::uint32_t reversed, std::uint32_t size) {
  std::uint32_t bit = size >> 1;
  while (bit != 0 && (reversed & bit) != 0) {
    reversed ^= bit;
    bit >>= 1;
  }
  return reversed | bit;
}

}  // namespace

void RunRadixPassesPortable(float* re, float* im, std::uint32_t points, const float* table) {
  RunRadixPasses(re, im, points, table);
}

void BuildComplexFftTable(float* table, std::uint32_t points) {
  const std::uint32_t quarter = points / 4;
  const double step = 6.283185307179586476925 / points;
  for (std::uint32_t k = 0; k < quarter; ++k) {
    table[k] = static_cast<float>(std::cos(step * k));
    table[quarter + k] = static_cast<float>(std::sin(step * k));
  }
}

void ComplexFftSplit(float* re, float* im, std::uint32_t points, const float* table,
                     float* out) {
  const AudioRoutines& routines = AudioVectorRoutines();
  routines.radixPasses(re, im, points, table);

  // Position p now holds result bitreverse(p). Groups of 8 are finished together;
  // group g's results belong at q x (points / 8) + bitreverse(g).
  const std::uint32_t groups = points / 8;
  for (const EightPointTailsForm& form : {routines.wideTails, routines.narrowTails}) {
    if (!form.run || groups < form.width) continue;
    // bitreverse(r) for r = width x m is m reversed over log2(width) bits fewer.
    std::uint32_t g0 = 0;
    for (std::uint32_t r = 0; r < groups; r += form.width) {
      form.run(re, im, out, groups, g0, r);
      g0 = NextReversed(g0, groups / form.width);
    }
    return;
  }
  std::uint32_t reversed = 0;
  for (std::uint32_t g = 0; g < groups; ++g) {
    EightPointTail(re + 8 * g, im + 8 * g, out, groups, reversed);
    reversed = NextReversed(reversed, groups);
  }
}

void ComplexFft(float* data, std::uint32_t points, const float* table) {
  float re[kMaxFftPoints];
  float im[kMaxFftPoints];
  for (std::uint32_t m = 0; m < points; ++m) {
    re[m] = data[2 * m];
    im[m] = data[2 * m + 1];
  }
  ComplexFftSplit(re, im, points, table, data);
}

}  // namespace zarn
