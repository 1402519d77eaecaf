// Reading one coded audio block into its spectrum.
#pragma once
#include <cstdint>

#include "audio/audio_bit_reader.h"

namespace zarn {

// Lengths of the long runs, in units of 8 coefficients, chosen by a 4-bit index.
inline constexpr std::uint32_t kRunLengthTable[16] = {2,  3,  4,  5,  6,  8,  9,  10,
                                                      11, 12, 13, 14, 15, 16, 32, 64};

// Reads a PackedFloat29: 5-bit exponent e, 23-bit mantissa m, sign bit; the value is
// m x 2^(e - 23), negative when the sign is set. Exponents 24 to 31 continue the same
// rule. The value is exact in a float; m = 0 gives +0.
float ReadPackedFloat29(AudioBitReader& reader);

// Reads one block into c[0..blockLength-1]: c[0] and c[1] coded directly, then one 8-bit
// quantizer index per band, then the quantized coefficients 2 .. N-1 in runs, each scaled
// by the quantizer of its band. `bandBoundaries` holds bandCount + 1 entries, the first
// 1 and the last N / 2; bandCount is 1 to 25 and N a power of two from 512 to 4096.
void ReadAudioSpectrum(AudioBitReader& reader, std::uint32_t blockLength,
                       std::uint32_t bandCount, const std::uint32_t* bandBoundaries, float* c);

// The same, with the spectrum left split into bins as the transform takes it:
// re[j] = c[2j] and im[j] = c[2j + 1] for j < N / 2. `work` (N floats) is scratch.
void ReadAudioSpectrumSplit(AudioBitReader& reader, std::uint32_t blockLength,
                            std::uint32_t bandCount, const std::uint32_t* bandBoundaries,
                            float* __restrict work, float* __restrict re, float* __restrict im);

}  // namespace zarn
