// The window's place and size kept between runs (on systems that keep them): one line
// "x y width height", the window's outer top-left and its client area's size, in screen
// pixels.
#pragma once
#include <string>
#include <string_view>

#include "player/player_host.h"

namespace zarn::player {

// The line for an area, and the area a line holds; false for a line that is not one
// (or whose size is not at least 16 x 16 and at most 16384 x 16384).
std::string WindowPlaceLine(const ScreenArea& area);
bool ReadWindowPlace(std::string_view line, ScreenArea* area);

// Where a kept place goes on this screen: inside the work area (moved in, and made
// smaller when it does not fit).
ScreenArea WithinWorkArea(const ScreenArea& area, const ScreenArea& work);

}  // namespace zarn::player
