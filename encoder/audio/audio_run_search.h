// The cheapest runs for a block's quantized coefficients q[2..N-1].
//
// A run covers 8 coefficients (a 1-bit header) or 8 x one of sixteen lengths (a 5-bit
// header), then a 4-bit width w; each coefficient of a run of width w takes w bits and,
// when not 0, a sign bit; a run of width 0 codes zeros only. Runs start on whole groups
// of 8 coefficients from 2, the last run is cut at N, and the cheapest cover is found
// exactly by dynamic programming over the group where each run starts.
#pragma once
#include <cstdint>
#include <vector>

namespace zarn::encoder {

struct AudioRunChoice {
  std::int8_t lengthIndex;  // -1: the short run of 8; 0..15: the table's lengths
  std::uint8_t width;       // 0..15
};

// The run lengths of the format, in groups of 8 coefficients.
inline constexpr std::uint32_t kAudioRunUnits[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

class AudioRunSearch {
 public:
  // n: the block length N (10 or more).
  explicit AudioRunSearch(std::uint32_t n);
  // Finds the cheapest runs for q (N values; q[0] and q[1] are not coded) and returns
  // the bits they take. Every |q| must be below 2^15.
  std::uint64_t Search(const std::int16_t* q);
  // The runs of the last search, in order.
  const std::vector<AudioRunChoice>& runs() const { return runs_; }

 private:
  std::uint32_t groups_;
  std::vector<std::uint8_t> width_;
  std::vector<std::uint16_t> nonZero_, count_;
  std::vector<std::uint64_t> best_;
  std::vector<AudioRunChoice> choice_, runs_;
};

// Bits of a magnitude: 0 for 0, else the position of its top bit plus one.
inline std::uint32_t MagnitudeWidth(std::uint32_t magnitude) {
  std::uint32_t width = 0;
  while (magnitude >> width) ++width;
  return width;
}

}  // namespace zarn::encoder
