// Writes one coded audio block: c[0] and c[1] as packed floats (5-bit exponent, 23-bit
// mantissa, sign: value m x 2^(e - 23)), an 8-bit quantizer index per band, then the
// runs of quantized coefficients. Bits fill 32-bit little-endian words from the lowest
// bit up; the block takes whole words.
#pragma once
#include <cstdint>
#include <vector>

#include "encoder/audio/audio_run_search.h"

namespace zarn::encoder {

struct PackedFloatCode {
  std::uint32_t exponent = 0;  // 0..23
  std::uint32_t mantissa = 0;  // below 2^23
  bool negative = false;
  double Value() const;
};
// The code nearest to v (|v| below 2^23; larger magnitudes saturate).
PackedFloatCode NearestPackedFloat(double v);

class AudioBlockCoder {
 public:
  // Room for the largest block of length n with `bands` bands.
  AudioBlockCoder(std::uint32_t n, std::uint32_t bands);
  // Codes a block; the bytes stay valid until the next call. q[2..n-1] must fit the runs.
  void Write(const PackedFloatCode& c0, const PackedFloatCode& c1, const std::uint8_t* indexes,
             std::uint32_t bands, const std::int16_t* q, const std::vector<AudioRunChoice>& runs);
  const std::uint8_t* bytes() const { return bytes_.data(); }
  std::uint32_t size() const { return size_; }

 private:
  void Put(std::uint32_t value, std::uint32_t width);
  std::uint32_t n_;
  std::vector<std::uint32_t> words_;
  std::vector<std::uint8_t> bytes_;
  std::uint32_t word_ = 0, size_ = 0;
  std::uint64_t accumulator_ = 0;
  std::uint32_t pending_ = 0;
};

}  // namespace zarn::encoder
