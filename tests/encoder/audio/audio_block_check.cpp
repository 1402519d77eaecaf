/*
 * Parses a coded block bit by bit and stops at the first malformed part, leaving the reason in the
 * result. The order is fixed: two packed floats, an 8-bit index for each band, then runs of values
 * until the block length is reached. One bit reader carries the position through all of it, and
 * its final position is compared with the byte count.
 */
#include "tests/encoder/audio/audio_block_check.h"

#include <algorithm>
#include <cstdlib>

#include "tests/support/audio_block_writer.h"

namespace zarn::test {

namespace {

// Run lengths in units of eight values: index 5 gives 8 units, or 64 values.
constexpr std::uint32_t kUnits[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

class Bits {
 public:
  explicit Bits(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  // Takes the lowest bits first: from the byte 0xB4, a read of 3 bits gives 4 and the next 5 bits
  // give 22. Returns false when the bytes run out.
  bool Read(std::uint32_t width, std::uint32_t* value) {
    *value = 0;
    for (std::uint32_t i = 0; i < width; ++i, ++at_) {
      if (at_ / 8 >= bytes_.size()) return false;
      *value |= static_cast<std::uint32_t>((bytes_[at_ / 8] >> (at_ % 8)) & 1) << i;
    }
    return true;
  }
  std::uint64_t at() const { return at_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::uint64_t at_ = 0;
};

}  // namespace

BlockCheck CheckAudioBlock(const std::vector<std::uint8_t>& bytes, std::uint32_t rate, std::uint32_t channels) {
  BlockCheck check;
  const AudioTrackShape shape = AudioTrackShapeFor(rate, channels);
  const std::uint32_t n = shape.blockLength;
  if (bytes.size() % 4 != 0) {
    check.problem = "not a whole number of words";
    return check;
  }
  Bits bits(bytes);
  std::uint32_t value = 0;
  for (int k = 0; k < 2; ++k) {
    std::uint32_t exponent = 0, mantissa = 0, sign = 0;
    if (!bits.Read(5, &exponent) || !bits.Read(23, &mantissa) || !bits.Read(1, &sign)) {
      check.problem = "ends in a packed float";
      return check;
    }
    if (exponent > 23) {
      check.problem = "packed float exponent " + std::to_string(exponent);
      return check;
    }
  }
  for (std::uint32_t b = 0; b < shape.bandCount; ++b) {
    if (!bits.Read(8, &value)) {
      check.problem = "ends in the quantizer indexes";
      return check;
    }
  }
  check.q.assign(n, 0);
  // Runs start at entry 2, so q[0] and q[1] stay zero.
  std::uint32_t i = 2;
  while (i < n) {
    std::uint32_t flag = 0, index = 0, width = 0;
    // The index is present only after a set flag; a clear flag means a single unit of eight
    // values.
    if (!bits.Read(1, &flag) || (flag && !bits.Read(4, &index)) || !bits.Read(4, &width)) {
      check.problem = "ends in a run header";
      return check;
    }
    // The last run is cut at the block's end: with n 1024 and i 1018, only 6 of 8 values are read.
    const std::uint32_t end = std::min(n, i + 8 * (flag ? kUnits[index] : 1));
    std::uint32_t top = 0;
    for (std::uint32_t k = i; k < end && width != 0; ++k) {
      std::uint32_t magnitude = 0, sign = 0;
      // A sign bit follows only a nonzero magnitude.
      if (!bits.Read(width, &magnitude) || (magnitude != 0 && !bits.Read(1, &sign))) {
        check.problem = "ends in a run";
        return check;
      }
      top = std::max(top, magnitude);
      check.q[k] = static_cast<std::int16_t>(sign ? -static_cast<std::int32_t>(magnitude) : magnitude);
    }
    // Counts the bits of the largest magnitude: 5 needs 3, and an all-zero run needs 0.
    std::uint32_t needed = 0;
    while (top >> needed) ++needed;
    if (needed != width) {
      check.problem = "run at " + std::to_string(i) + " has width " + std::to_string(width) + " for " +
                      std::to_string(needed) + " bits";
      return check;
    }
    ++check.runs;
    i = end;
  }
  check.bits = bits.at();
  // The bits used round up to whole 32-bit words: 70 bits need exactly 12 bytes.
  if ((check.bits + 31) / 32 * 4 != bytes.size()) {
    check.problem = std::to_string(check.bits) + " bits in " + std::to_string(bytes.size()) + " bytes";
    return check;
  }
  check.ok = true;
  return check;
}

}  // namespace zarn::test
