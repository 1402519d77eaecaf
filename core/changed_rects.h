// The changed rectangles of a picture, as the movie works them out (GetChangedRects,
// accounting.h) and a display presents them, and the display flags the search reads.
#pragma once
#include <cstdint>

namespace zarn {

// One rectangle of changed picture, in pixels of the Movie's width × height.
struct ChangedRect {
  std::uint32_t x;
  std::uint32_t y;
  std::uint32_t width;
  std::uint32_t height;
};

inline constexpr std::uint32_t kMaxChangedRects = 8;

// Display flags GetChangedRects reads.
// The conversion writes straight into what is shown (primary surface, overlay).
inline constexpr std::uint32_t DrawsInPlace = 0x4000000;
// The presentation stretches the picture: one bounding rectangle is enough.
inline constexpr std::uint32_t PresentStretches = 0x8000000;

}  // namespace zarn
