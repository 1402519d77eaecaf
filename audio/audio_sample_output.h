// Turning transform output into 16-bit samples, and the cross-fade between blocks.
#pragma once
#include <cstdint>

namespace zarn {

// output[n] = x[n] x gain, the product of the two floats taken exactly, rounded to the
// nearest integer (ties to even) and clamped to -32768 .. 32767. A value that is not a
// number gives 0. count is at most kMaxAudioBlockLength.
void ConvertSamples(const float* __restrict x, std::uint32_t count, float gain,
                    std::int16_t* __restrict output);

// Blends the first `overlap` samples of `output` with `tail`, the kept end of the
// previous block: output[i] = floor((tail[i] (V - i) + output[i] i) / V). Skipped for the
// first block. Then keeps output[N - V .. N - 1] as the new tail. `overlap` is a power
// of two, at most N / 2.
void CrossFadeAndKeepTail(std::int16_t* output, std::uint32_t blockLength, std::uint32_t overlap,
                          std::int16_t* tail, bool firstBlock);

}  // namespace zarn
