#include "audio/audio_sample_output.h"

#include <bit>

namespace zarn {

void ConvertSamples(const float* x, std::uint32_t count, float gain, std::int16_t* output) {
  // Adding and taking away 1.5 x 2^52 rounds a double of magnitude below 2^51 to an
  // integer in the current rounding mode, ties to even. Clamping before rounding gives
  // the same result as after, because both limits are integers.
  constexpr double kRounder = 0x1.8p52;
  const double g = gain;
  for (std::uint32_t n = 0; n < count; ++n) {
    double y = static_cast<double>(x[n]) * g;
    y = y > 32767.0 ? 32767.0 : y;
    y = y >= -32768.0 ? y : (y < 0.0 ? -32768.0 : 0.0);
    const double rounded = (y + kRounder) - kRounder;
    output[n] = static_cast<std::int16_t>(static_cast<std::int32_t>(rounded));
  }
}

void CrossFadeAndKeepTail(std::int16_t* output, std::uint32_t blockLength, std::uint32_t overlap,
                          std::int16_t* tail, bool firstBlock) {
  if (!firstBlock) {
    // The weight of the new block rises from 0 to (V - 1) / V; the shift by log2 V
    // divides rounding towards negative infinity.
    const auto shift = static_cast<unsigned>(std::countr_zero(overlap));
    const auto v = static_cast<std::int32_t>(overlap);
    for (std::int32_t i = 0; i < v; ++i) {
      const std::int32_t mixed = tail[i] * (v - i) + output[i] * i;
      output[i] = static_cast<std::int16_t>(mixed >> shift);
    }
  }
  for (std::uint32_t i = 0; i < overlap; ++i) tail[i] = output[blockLength - overlap + i];
}

}  // namespace zarn
