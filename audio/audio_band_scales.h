// Band quantizer scales of the audio block format.
#pragma once
#include <cstdint>

namespace zarn {

// The quantizer step of a band: 0.0664 rounded to a float (bits 0x3D87FCB9).
inline constexpr std::uint32_t kBandScaleStepBits = 0x3D87FCB9;

// Scale for an 8-bit quantizer index (only the low 8 bits of `index` count):
// 10^(index x 0.0664f) rounded to a float, 1 for index 0 up to about 8.5e16 for 255.
float BandScale(std::uint32_t index);

}  // namespace zarn
