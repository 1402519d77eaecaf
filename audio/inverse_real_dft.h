// Inverse real discrete Fourier transform of one block's spectrum.
#pragma once
#include <cstdint>

#include "audio/audio_decoder_record.h"

namespace zarn {

// Builds the complex FFT's table and table C for block length `blockLength` when the
// area does not hold them yet, and records their sizes.
void PrepareTransformTables(FftWorkArea& area, std::uint32_t blockLength);

// Turns the packed spectrum c[0..N-1] (c[0] the constant term, c[1] the highest
// frequency, c[2j] and c[2j+1] the real and imaginary parts of bin j) into the samples
//   x[n] = (c[0] + c[1] (-1)^n) / 2 + sum for 1 <= j < N/2 of
//          c[2j] cos(2 pi j n / N) + c[2j+1] sin(2 pi j n / N),
// in place. The tables must have been prepared for N.
void InverseRealDft(float* c, std::uint32_t blockLength, const FftWorkArea& area);

// The same on the spectrum split into bins, re[j] = c[2j] and im[j] = c[2j + 1] for
// j < N / 2, which are used as work space; the samples go to x[0..N-1] (not
// overlapping them).
void InverseRealDftSplit(float* re, float* im, std::uint32_t blockLength, const FftWorkArea& area,
                         float* x);

}  // namespace zarn
