// Where the player's window goes for a movie and where the picture lies inside it.
#pragma once
#include <cstdint>

#include "display/display_buffer.h"
#include "player/player_host.h"

namespace zarn::player {

struct PlacementRequest {
  std::int32_t x = -3000;  // the window's outer left; -3000 centres it on the screen
  std::int32_t y = -3000;
  bool blackBackground = false;  // /R: the client area covers the screen
  bool statusLine = false;       // /Q: a band for the status line above the picture
  TextExtent statusText;         // the size of the sample status text, with /Q
};

struct Placement {
  std::int32_t windowX = 0, windowY = 0;
  std::int32_t windowWidth = 0, windowHeight = 0;
  std::int32_t videoX = 0, videoY = 0;  // the picture's place in the client area
  StatusBand band;                       // with /Q
};

// The window's place and size for the display (opened and sized for the movie): centred
// where asked, aligned for the display with /R, widened and lowered for the status band.
Placement PlaceWindow(const DisplayBuffer& display, const PlacementRequest& request);

}  // namespace zarn::player
