/*
 * Packs one audio block into a bit stream held in buffers that are sized once and reused. The
 * first two coefficients become packed floats; the band indexes and the runs of quantized values
 * follow. Bits gather in a 64-bit accumulator that spills whole words, which are turned into bytes
 * at the end.
 */
#include "encoder/audio/audio_block_coder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zarn::encoder {

double PackedFloatCode::Value() const {
  const double magnitude = std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent) - 23);
  return negative ? -magnitude : magnitude;
}

PackedFloatCode NearestPackedFloat(double v) {
  PackedFloatCode code;
  code.negative = v < 0;
  const double magnitude = std::fabs(v);
  // Zero and NaN both fail this test and give the all-zero code.
  if (!(magnitude > 0)) return PackedFloatCode{};
  int e = 0;
  std::frexp(magnitude, &e);  // magnitude in [2^(e-1), 2^e)
  // For 1.0, frexp gives e = 1 and the mantissa becomes 2^22; tiny values stay at exponent 0.
  e = std::clamp(e, 0, 23);
  double m = std::round(std::ldexp(magnitude, 23 - e));
  // Rounding can reach 2^23, one more than 23 bits hold; the next exponent halves the mantissa.
  if (m >= 8388608.0 && e < 23) {
    ++e;
    m = std::round(std::ldexp(magnitude, 23 - e));
  }
  code.exponent = static_cast<std::uint32_t>(e);
  code.mantissa = static_cast<std::uint32_t>(std::min(m, 8388607.0));
  if (code.mantissa == 0) code.negative = false;
  return code;
}

AudioBlockCoder::AudioBlockCoder(std::uint32_t n, std::uint32_t bands) : n_(n) {
  // Two packed floats, the indexes, and at worst a short run of 15-bit values with
  // signs for every group.
  const std::uint64_t bits = 58 + 8ull * bands + 5ull * ((n + 7) / 8) + 16ull * n;
  words_.resize(static_cast<std::size_t>(bits / 32 + 2));
  bytes_.resize(words_.size() * 4);
}

// Fewer than 32 bits are pending on entry, so a value of up to 32 bits fits the accumulator.
void AudioBlockCoder::Put(std::uint32_t value, std::uint32_t width) {
  accumulator_ |= static_cast<std::uint64_t>(value & ((1ull << width) - 1)) << pending_;
  pending_ += width;
  if (pending_ >= 32) {
    words_[word_++] = static_cast<std::uint32_t>(accumulator_);
    accumulator_ >>= 32;
    pending_ -= 32;
  }
}

void AudioBlockCoder::Write(const PackedFloatCode& c0, const PackedFloatCode& c1,
                            const std::uint8_t* indexes, std::uint32_t bands, const std::int16_t* q,
                            const std::vector<AudioRunChoice>& runs) {
  word_ = 0;
  accumulator_ = 0;
  pending_ = 0;
  for (const PackedFloatCode* c : {&c0, &c1}) {
    Put(c->exponent, 5);
    Put(c->mantissa, 23);
    Put(c->negative ? 1 : 0, 1);
  }
  for (std::uint32_t b = 0; b < bands; ++b) Put(indexes[b], 8);
  // Runs start at q[2], since the first two coefficients were sent as floats.
  std::uint32_t i = 2;
  for (const AudioRunChoice& run : runs) {
    if (run.lengthIndex < 0) {
      Put(0, 1);
    } else {
      // The lowest bit marks a length index in the four bits above it: index 3 gives 7.
      Put(1 | (static_cast<std::uint32_t>(run.lengthIndex) << 1), 5);
    }
    Put(run.width, 4);
    const std::uint32_t length = run.lengthIndex < 0 ? 8 : 8 * kAudioRunUnits[run.lengthIndex];
    const std::uint32_t end = std::min(n_, i + length);
    if (run.width != 0) {
      for (std::uint32_t k = i; k < end; ++k) {
        const auto magnitude = static_cast<std::uint32_t>(std::abs(q[k]));
        if (magnitude == 0) {
          Put(0, run.width);
        } else {
          // The sign sits above the magnitude: -5 at width 3 is 5 + 8 = 13 in 4 bits. Zeros carry
          // no sign bit.
          Put(magnitude | ((q[k] < 0 ? 1u : 0u) << run.width), run.width + 1);
        }
      }
    }
    i = end;
  }
  // A part-filled last word goes out whole, its upper bits zero.
  if (pending_ != 0) words_[word_++] = static_cast<std::uint32_t>(accumulator_);
  for (std::uint32_t w = 0; w < word_; ++w) {
    for (std::uint32_t b = 0; b < 4; ++b) bytes_[4 * w + b] = static_cast<std::uint8_t>(words_[w] >> (8 * b));
  }
  size_ = 4 * word_;
}

}  // namespace zarn::encoder
