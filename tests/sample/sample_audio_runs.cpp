#include "tests/sample/sample_audio_runs.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace zarn::sample {

namespace {

constexpr std::uint32_t kRunUnits[16] = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 32, 64};

std::uint32_t WidthOf(std::uint32_t magnitude) {
  std::uint32_t width = 0;
  while (magnitude >> width) ++width;
  return width;
}

}  // namespace

std::vector<test::AudioRun> CheapestAudioRuns(std::span<const std::int16_t> q) {
  const auto n = static_cast<std::uint32_t>(q.size());
  if (n <= 2) return {};
  // Runs start at 2 + 8g for whole groups g of 8 coefficients; the last group may be
  // short, and a run reaching past the end is cut there.
  const std::uint32_t groups = (n - 2 + 7) / 8;
  std::vector<std::uint32_t> width(groups, 0), nonZero(groups, 0), count(groups, 0);
  for (std::uint32_t k = 2; k < n; ++k) {
    const std::uint32_t g = (k - 2) / 8;
    const auto magnitude = static_cast<std::uint32_t>(std::abs(q[k]));
    width[g] = std::max(width[g], WidthOf(magnitude));
    nonZero[g] += magnitude != 0;
    ++count[g];
  }
  constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  // best[g]: the fewest bits coding groups g.. to the end; choice[g] the first run.
  std::vector<std::uint64_t> best(groups + 1, kNone);
  std::vector<test::AudioRun> choice(groups);
  best[groups] = 0;
  for (std::uint32_t g = groups; g-- > 0;) {
    for (int index = -1; index < 16; ++index) {
      const std::uint32_t units = index < 0 ? 1 : kRunUnits[index];
      const std::uint32_t end = std::min(groups, g + units);
      std::uint32_t w = 0, coefficients = 0, signs = 0;
      for (std::uint32_t h = g; h < end; ++h) {
        w = std::max(w, width[h]);
        coefficients += count[h];
        signs += nonZero[h];
      }
      const std::uint64_t bits = (index < 0 ? 5u : 9u) + (w != 0 ? w * coefficients + signs : 0u) + best[end];
      if (bits < best[g]) {
        best[g] = bits;
        choice[g] = test::AudioRun{index, w};
      }
      if (end == groups) break;  // longer runs are cut to the same one
    }
  }
  std::vector<test::AudioRun> runs;
  for (std::uint32_t g = 0; g < groups;) {
    runs.push_back(choice[g]);
    g += choice[g].lengthIndex < 0 ? 1 : kRunUnits[choice[g].lengthIndex];
  }
  return runs;
}

}  // namespace zarn::sample
