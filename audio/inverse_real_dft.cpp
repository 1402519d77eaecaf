#include "audio/inverse_real_dft.h"

#include <cmath>

#include "audio/complex_fft.h"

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

void InverseRealDft(float* c, std::uint32_t blockLength, const FftWorkArea& area) {
  const std::uint32_t quarter = blockLength / 4;
  const float* split = area.tables + quarter;

  // Pre-step: fold the constant term and the highest frequency into bin 0.
  const float t = (c[0] - c[1]) * 0.5f;
  c[1] = t;
  c[0] = c[0] - t;

  // Real-split step: combine bins j/2 and N/2 - j/2 so that the real sequence becomes a
  // complex one of half the length.
  for (std::uint32_t j = 2; j < blockLength / 2; j += 2) {
    const std::uint32_t k = blockLength - j;
    const std::uint32_t h = j / 2;
    const float wkr = 0.5f - split[quarter - h];
    const float wki = split[h];
    const float xr = c[j] - c[k];
    const float xi = c[j + 1] + c[k + 1];
    const float yr = wkr * xr + wki * xi;
    const float yi = wkr * xi - wki * xr;
    c[j] = c[j] - yr;
    c[j + 1] = c[j + 1] - yi;
    c[k] = c[k] + yr;
    c[k + 1] = c[k + 1] - yi;
  }

  ComplexFft(c, blockLength / 2, area.tables);
}

}  // namespace zarn
