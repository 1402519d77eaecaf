// The runs of marked cells of a changed-cell conversion: each band's marked cells side
// by side, left to right, band by band.
#pragma once
#include <cstdint>

#include "convert/converter_family.h"

namespace zarn {
// Each file that walks the map gets its own copy (some are built for wider instruction
// sets than others).
namespace {

// Calls run(band, firstCell, cellCount) for every run of marked cells.
template <class Run>
inline void ForEachCellRun(const CellMapWalk& walk, Run&& run) {
  const std::uint8_t* map = walk.map;
  const std::ptrdiff_t below = walk.alsoBelow;
  auto marked = [&](std::uint32_t i) { return map[i] != 0 || (below != 0 && map[below + i] != 0); };
  for (std::uint32_t band = 0; band < walk.bands; ++band, map += walk.mapStep) {
    for (std::uint32_t i = 0; i < walk.across;) {
      if (!marked(i)) {
        ++i;
        continue;
      }
      std::uint32_t end = i + 1;
      while (end < walk.across && marked(end)) ++end;
      run(band, i, end - i);
      i = end;
    }
  }
}

}  // namespace
}  // namespace zarn
