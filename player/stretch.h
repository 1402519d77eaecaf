// Turning the /W and /H stretch switches into a target size for one movie.
#pragma once
#include <cstdint>

namespace zarn::player {

// The unit bit of each dimension's stretch classes in the display flags: the width's classes
// are 0x10000000 shrink, 0x20000000 shrink by a whole factor, 0x40000000 enlarge and
// 0x80000000 enlarge by a whole factor; the height's are the same shifted down by four.
inline constexpr std::uint32_t kStretchWidthUnit = 0x10000000;
inline constexpr std::uint32_t kStretchHeightUnit = 0x01000000;

// The size one dimension of the movie is shown at, for the stretch ratio a/b:
//   a > 0: a / b pixels (b = 0 means no stretch); a = 0: no stretch;
//   a = -1, b = 1: the screen size; other a < 0: the movie size times -a / b.
// Without a stretch, or for a target of 0 pixels, the movie size comes back and no flag
// changes. Otherwise the target's class is OR-ed into displayFlags: unit x 8 for a whole
// multiple of the movie size, unit x 2 when the movie size is a whole multiple of the
// target, else unit x 4 to enlarge and unit to shrink (nothing when the size is unchanged).
// A target that does not fit in 32 bits is held at 0xFFFFFFFF.
std::uint32_t ResolveStretch(std::int32_t numerator, std::int32_t denominator, std::uint32_t movieSize,
                             std::uint32_t& displayFlags, std::uint32_t unit, std::uint32_t screenSize);

}  // namespace zarn::player
