#include "audio/inverse_real_dft.h"

#include <cmath>
#include <cstddef>

#include "audio/audio_routines.h"
#include "audio/complex_fft.h"
#include "audio/real_split.h"

namespace zarn {

namespace {

// Table C for the real-split step, nc = N / 4 entries: with delta = 2 pi / N as a float
// (formed as (pi / 4) / (N / 8)), C[h] = cos(h delta) / 2 and C[nc - h] = sin(h delta) / 2
// for 0 < h < N / 8, C[N / 8] = cos(pi / 4 as formed) / 2 and C[0] = cos(pi / 4 as formed).
// The angles and the functions are taken in double precision, each entry rounded once.
void BuildSplitTable(float* table, std::uint32_t blockLength) {
  const std::uint32_t quarter = blockLength / 4;
  const std::uint32_t eighth = blockLength / 8;
  const float delta = static_cast<float>(0.785398163397448309616 / eighth);
  const double middle = std::cos(static_cast<double>(delta) * eighth);
  table[0] = static_cast<float>(middle);
  table[eighth] = static_cast<float>(0.5 * middle);
  for (std::uint32_t h = 1; h < eighth; ++h) {
    const double angle = static_cast<double>(delta) * h;
    table[h] = static_cast<float>(0.5 * std::cos(angle));
    table[quarter - h] = static_cast<float>(0.5 * std::sin(angle));
  }
}

}  // namespace

void PrepareTransformTables(FftWorkArea& area, std::uint32_t blockLength) {
  const auto size = static_cast<std::int32_t>(blockLength / 4);
  if (area.tableSizes[0] == size && area.tableSizes[1] == size) return;
  BuildComplexFftTable(area.tables, blockLength / 2);
  BuildSplitTable(area.tables + blockLength / 4, blockLength);
  area.tableSizes[0] = size;
  area.tableSizes[1] = size;
}

void RealSplitPortable(float* re, float* im, std::uint32_t points, const float* split) {
  RunRealSplit(re, im, points, split);
}

void InverseRealDft(float* c, std::uint32_t blockLength, const FftWorkArea& area) {
  const std::uint32_t points = blockLength / 2;
  float re[kMaxFftPoints];
  float im[kMaxFftPoints];
  for (std::uint32_t m = 0; m < points; ++m) {
    re[m] = c[2 * m];
    im[m] = c[2 * m + 1];
  }
  InverseRealDftSplit(re, im, blockLength, area, c);
}

void InverseRealDftSplit(float* re, float* im, std::uint32_t blockLength, const FftWorkArea& area,
                         float* x) {
  const std::uint32_t quarter = blockLength / 4;
  const std::uint32_t points = blockLength / 2;
  const float* split = area.tables + quarter;

  // Pre-step: fold the constant term and the highest frequency into bin 0.
  const float t = (re[0] - im[0]) * 0.5f;
  im[0] = t;
  re[0] = re[0] - t;

  // Real-split step: for j = 2h, k = N - j, with wkr = 0.5 - C[N/4 - h], wki = C[h],
  // x = (c[j] - c[k]) + i (c[j+1] + c[k+1]), yr = wkr xr + wki xi, yi = wkr xi - wki xr:
  // c[j] -= yr, c[j+1] -= yi, c[k] += yr, c[k+1] -= yi. This turns the real sequence
  // into a complex one of half the length.
  AudioVectorRoutines().realSplit(re, im, points, split);

  ComplexFftSplit(re, im, points, area.tables, x);
}

}  // namespace zarn
