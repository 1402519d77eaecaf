// The size a movie is shown at (/W, /H), and when the converters double the picture
// instead of the display stretching it.
#pragma once
#include <cstdint>

#include "base/open_flags.h"
#include "player/options.h"

namespace zarn::player {

struct TargetSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The scaling mode the converters take over a whole doubling with: 1 double height,
  // 3 double width, 4 both; 0 when the display does any stretching.
  std::uint32_t doublingMode = 0;
};

// The target size of a movie of width x height whose working flags are movieFlags, from
// the /W and /H ratios and the screen size. A target larger than twice the screen (or
// the movie's own size, when that is larger; at most 16384) is brought within it (when
// both sides were asked for, by one factor, keeping their shape), so that no switch
// asks for a window beyond what any screen or memory holds. The stretch classes asked
// for (for the size shown) are OR-ed into
// displayFlags; when the target is exactly twice the movie's size in the doubled
// dimensions (and the movie has no scaling mode of its own) the classes are cleared again
// and doublingMode says which doubling the converters make.
TargetSize ResolveTargetSize(const PlayerOptions& options, std::uint32_t width, std::uint32_t height,
                             OpenFlags movieFlags, std::uint32_t& displayFlags);

// Gives the movie the doubling: its width and/or height doubled and the scaling mode set
// in its working flags. Mode 0 changes nothing.
void ApplyDoubling(std::uint32_t mode, std::uint32_t& width, std::uint32_t& height, OpenFlags& movieFlags);

}  // namespace zarn::player
