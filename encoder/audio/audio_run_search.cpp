/*
 * Finds the cheapest way to cut a block's coefficients into runs, working from the last group of
 * eight back to the first. Each search measures the groups, prices every candidate run from a
 * start on top of the best cost already known for what follows it, then walks the picks forward to
 * list the runs. The tables are reused, so a new search replaces the runs of the one before.
 */
#include "encoder/audio/audio_run_search.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace zarn::encoder {

// N - 2 coefficients, rounded up to groups: N = 256 leaves 254, so 32 groups, the last holding 6.
AudioRunSearch::AudioRunSearch(std::uint32_t n)
    : groups_((n - 2 + 7) / 8), width_(groups_), nonZero_(groups_), count_(groups_),
      best_(groups_ + 1), choice_(groups_) {
  runs_.reserve(groups_);
  for (std::uint32_t g = 0; g < groups_; ++g) {
    count_[g] = static_cast<std::uint16_t>(std::min<std::uint32_t>(8, n - 2 - 8 * g));
  }
}

std::uint64_t AudioRunSearch::Search(const std::int16_t* q) {
  for (std::uint32_t g = 0; g < groups_; ++g) {
    std::uint32_t top = 0, nonZero = 0;
    const std::uint32_t from = 2 + 8 * g, to = from + count_[g];
    for (std::uint32_t k = from; k < to; ++k) {
      const auto magnitude = static_cast<std::uint32_t>(std::abs(q[k]));
      // The OR has the same top bit as the largest magnitude, which is all the width needs: 5 | 2
      // = 7, still 3 bits.
      top |= magnitude;
      nonZero += magnitude != 0;
    }
    width_[g] = static_cast<std::uint8_t>(MagnitudeWidth(top));
    nonZero_[g] = static_cast<std::uint16_t>(nonZero);
  }
  // best_[g]: the fewest bits for groups g to the end. The candidate runs from g grow in
  // length, so their width and counts grow by one group at a time.
  best_[groups_] = 0;
  for (std::uint32_t g = groups_; g-- > 0;) {
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    AudioRunChoice pick{-1, 0};
    std::uint32_t end = g, width = 0, coefficients = 0, signs = 0;
    for (int index = -1; index < 16; ++index) {
      const std::uint32_t units = index < 0 ? 1 : kAudioRunUnits[index];
      const std::uint32_t stop = std::min(groups_, g + units);
      for (; end < stop; ++end) {
        width = std::max<std::uint32_t>(width, width_[end]);
        coefficients += count_[end];
        signs += nonZero_[end];
      }
      // Two all-zero groups cost 5 + 5 bits as short runs but 9 as one long run. On a tie the
      // shorter run stays.
      const std::uint64_t bits = (index < 0 ? 5u : 9u) + (width != 0 ? width * coefficients + signs : 0u) + best_[end];
      if (bits < best) {
        best = bits;
        pick = AudioRunChoice{static_cast<std::int8_t>(index), static_cast<std::uint8_t>(width)};
      }
      if (end == groups_) break;  // a longer run is cut to the same one
    }
    best_[g] = best;
    choice_[g] = pick;
  }
  runs_.clear();
  for (std::uint32_t g = 0; g < groups_;) {
    runs_.push_back(choice_[g]);
    // The last run may step past groups_ here, since it is cut at the end.
    g += choice_[g].lengthIndex < 0 ? 1 : kAudioRunUnits[choice_[g].lengthIndex];
  }
  return best_[0];
}

}  // namespace zarn::encoder
