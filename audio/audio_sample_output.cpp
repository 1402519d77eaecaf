#include "audio/audio_sample_output.h"

#include <bit>
#include <cstring>

#include "audio/audio_decoder_record.h"
#include "audio/audio_routines.h"
#include "audio/exact_sample.h"

namespace zarn {

namespace {

// The fast path in floats: p = x * gain rounded to a float, then rounded to an integer by
// adding and taking away 1.5 x 2^23. Rounding to a float is monotonic and every
// half-integer below 2^22 is a float, so the float product can reach a tie k + 1/2 but
// never cross one: its rounding equals the exact product's except when it lands exactly
// on a tie. Those samples (|r - p| = 1/2), and any whose difference is not small (huge,
// infinite or not a number), are marked doubtful and done again by the exact rule.
constexpr float kFloatRounder = 12582912.0f;

// The fast path one sample at a time, for what is left after the vectors.
void ConvertSamplesOneByOne(const float* __restrict x, std::uint32_t count, float gain,
                            std::int16_t* __restrict output) {
  for (std::uint32_t n = 0; n < count; ++n) {
    const float p = x[n] * gain;
    float r = (p + kFloatRounder) - kFloatRounder;
    const float d = r - p;
    if (!(d * d < 0.25f)) {
      output[n] = ExactSample(x[n], gain);
      continue;
    }
    r = r < 32767.0f ? r : 32767.0f;
    r = r > -32768.0f ? r : -32768.0f;
    output[n] = static_cast<std::int16_t>(static_cast<std::int32_t>(r));
  }
}

}  // namespace

void ConvertSamples(const float* __restrict x, std::uint32_t count, float gain,
                    std::int16_t* __restrict output) {
  // The vector forms convert whole steps; the conversion to integers rounds to nearest,
  // ties to even (the default rounding, as the float sums of the one-by-one path assume
  // too), and the saturating pack to 16 bits is the clamp. Products too large for it,
  // infinities and not-a-number are doubtful like the ties and done again by the exact
  // rule.
  const AudioRoutines& routines = AudioVectorRoutines();
  std::uint32_t done = 0;
  if (routines.wideSamples) done = routines.wideSamples(x, count, gain, output);
  if (routines.narrowSamples) done += routines.narrowSamples(x + done, count - done, gain, output + done);
  ConvertSamplesOneByOne(x + done, count - done, gain, output + done);
}

void CrossFadeAndKeepTail(std::int16_t* output, std::uint32_t blockLength, std::uint32_t overlap,
                          std::int16_t* tail, bool firstBlock) {
  if (!firstBlock) {
    // The weight of the new block rises from 0 to (V - 1) / V; the shift by log2 V
    // divides rounding towards negative infinity.
    const auto shift = static_cast<unsigned>(std::countr_zero(overlap));
    const auto v = static_cast<std::int32_t>(overlap);
    std::int32_t i = 0;
    if (const CrossFadeRoutine vector = AudioVectorRoutines().crossFade) {
      i = static_cast<std::int32_t>(vector(output, tail, v, shift));
    }
    for (; i < v; ++i) {
      const std::int32_t mixed = tail[i] * (v - i) + output[i] * i;
      output[i] = static_cast<std::int16_t>(mixed >> shift);
    }
  }
  std::memcpy(tail, output + (blockLength - overlap), overlap * sizeof *tail);
}

}  // namespace zarn
