/*
 * Computes the window's rectangle and the picture's offset inside it in three steps: settle the
 * position asked for, choose between a window covering the screen and one of the movie's size,
 * then make room for the status band.
 */
#include "player/window_placement.h"

#include "player/options.h"

namespace zarn::player {

namespace {

std::int32_t I(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// No screen reaches this far: a position from the switches is held within it, so that
// the sums of positions and sizes that follow stay inside 32 bits.
constexpr std::int32_t kFarthest = 1 << 24;
std::int32_t Held(std::int32_t v) { return v < -kFarthest ? -kFarthest : (v > kFarthest ? kFarthest : v); }

}  // namespace

Placement PlaceWindow(const DisplayBuffer& display, const PlacementRequest& request) {
  const std::int32_t screenWidth = I(display.screenWidth), screenHeight = I(display.screenHeight);
  const std::int32_t windowWidth = I(display.windowWidth), windowHeight = I(display.windowHeight);
  std::int32_t x = Held(request.x), y = Held(request.y);
  // A window wider than the screen puts its client area at the left edge. Otherwise the centre is
  // rounded down to a multiple of 4: (1920 - 646) / 2 = 637 becomes 636.
  if (x == kCentred) x = windowWidth > screenWidth ? -display.borderLeft : ((screenWidth - windowWidth) / 2) & ~3;
  if (y == kCentred) y = windowHeight > screenHeight ? -display.borderTop : (screenHeight - windowHeight) / 2;

  Placement p;
  if (request.blackBackground) {
    AlignWindowPosition(&display, &x, &y);
    p.videoX = x;
    p.videoY = y;
    // Shifting by the borders pushes the frame off the screen, so x and y become the picture's
    // place in the client area.
    p.windowX = -display.borderLeft;
    p.windowY = -display.borderTop;
    p.windowWidth = screenWidth + I(display.nonClientWidth);
    p.windowHeight = screenHeight + I(display.nonClientHeight);
  } else {
    p.windowX = x;
    p.windowY = y;
    p.windowWidth = windowWidth;
    p.windowHeight = windowHeight;
  }
  if (request.statusLine) {
    const std::int32_t least = request.statusText.width + 8;
    if (p.windowWidth < least) {
      // With 308 needed and a window 200 wide, half the difference is 54, rounded down to 52 for
      // the picture's shift.
      p.videoX += ((least - p.windowWidth) / 2) & ~3;
      p.windowWidth = least;
    }
    // The band takes the picture's old top before the picture moves down by the text height.
    p.band = StatusBand{0, p.videoY, p.windowWidth, request.statusText.height};
    p.videoY += request.statusText.height;
    p.windowHeight += request.statusText.height;
  }
  return p;
}

}  // namespace zarn::player
