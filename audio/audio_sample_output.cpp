#include "audio/audio_sample_output.h"

#include <bit>
#include <cstring>

#include "audio/audio_decoder_record.h"

namespace zarn {

namespace {

// One sample by the rule itself. The product of two floats is exact in a double.
// Adding 1.5 x 2^52 rounds it to an integer, ties to even (the default rounding), which
// then sits in the low bits of the sum; this holds for any product below 2^51 in
// magnitude, and larger ones are clamped anyway. Clamping the sum gives the same sample
// as clamping the rounded value, because both limits are integers. Not a number gives 0.
std::int16_t ExactSample(float x, float gain) {
  constexpr double kRounder = 0x1.8p52;
  double y = static_cast<double>(x) * static_cast<double>(gain) + kRounder;
  y = y < kRounder + 32767.0 ? y : (y == y ? kRounder + 32767.0 : kRounder);
  y = y > kRounder - 32768.0 ? y : kRounder - 32768.0;
  return static_cast<std::int16_t>(std::bit_cast<std::uint64_t>(y));
}

}  // namespace

void ConvertSamples(const float* __restrict x, std::uint32_t count, float gain,
                    std::int16_t* __restrict output) {
  // Fast path in floats, four samples to a vector: p = x * gain rounded to a float,
  // then rounded to an integer by adding and taking away 1.5 x 2^23. Rounding to a
  // float is monotonic and every half-integer below 2^22 is a float, so the float
  // product can reach a tie k + 1/2 but never cross one: its rounding equals the exact
  // product's except when it lands exactly on a tie. Those samples (|r - p| = 1/2), and
  // any whose difference is not small (huge, infinite or not a number), are marked and
  // done again by the exact rule.
  constexpr float kRounder = 12582912.0f;
  // Limits read through a volatile, so that the compiler keeps the clamp as a vector
  // minimum and maximum instead of rewriting it into selects of constant samples.
  volatile float limits[2] = {32767.0f, -32768.0f};
  const float high = limits[0];
  const float low = limits[1];
  alignas(16) std::uint8_t doubtful[kMaxAudioBlockLength + 8];
  for (std::uint32_t n = 0; n < count; ++n) {
    const float p = x[n] * gain;
    float r = (p + kRounder) - kRounder;
    const float d = r - p;
    doubtful[n] = d * d < 0.25f ? 0 : 1;
    r = r < high ? r : high;
    r = r > low ? r : low;
    output[n] = static_cast<std::int16_t>(static_cast<std::int32_t>(r));
  }
  // Doubtful samples are rare: look at the marks eight at a time.
  std::memset(doubtful + count, 0, 8);
  for (std::uint32_t start = 0; start < count; start += 8) {
    std::uint64_t marks;
    std::memcpy(&marks, doubtful + start, sizeof marks);
    if (marks == 0) continue;
    const std::uint32_t end = count - start < 8 ? count : start + 8;
    for (std::uint32_t n = start; n < end; ++n) {
      if (doubtful[n] != 0) output[n] = ExactSample(x[n], gain);
    }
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
