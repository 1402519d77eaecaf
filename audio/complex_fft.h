// Complex discrete Fourier transform of 256 to 2048 points in 32-bit floats.
#pragma once
#include <cstdint>

namespace zarn {

inline constexpr std::uint32_t kMaxFftPoints = 2048;

// Number of floats of the table for a transform of `points` points: points / 2.
constexpr std::uint32_t ComplexFftTableSize(std::uint32_t points) { return points / 2; }

// Fills the table for `points` (a power of two, 16 to kMaxFftPoints): the first points / 4
// floats are cos(2 pi k / points), the next points / 4 are sin(2 pi k / points), for
// k = 0 .. points / 4 - 1.
void BuildComplexFftTable(float* table, std::uint32_t points);

// Computes Z[q] = sum over m of z[m] e^(-2 pi i m q / points) for z[m] = re[m] + i im[m]
// and stores Z in natural order, interleaved: out[2q] = Re Z[q], out[2q + 1] = Im Z[q].
// re and im are used as work space and lose their contents; out must not overlap them.
void ComplexFftSplit(float* re, float* im, std::uint32_t points, const float* table,
                     float* out);

// The same transform in place on interleaved data: z[m] = data[2m] + i data[2m + 1].
void ComplexFft(float* data, std::uint32_t points, const float* table);

}  // namespace zarn
