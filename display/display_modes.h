// Screen modes and the shared presentation objects: taking and giving back a reference
// on the presentation object (with an exclusive-mode change), the display-settings
// change, and the depth orders both walk.
#pragma once
#include <cstdint>

#include "display/display_window.h"

namespace zarn {

// The depths a depth value tries, in order, ended by 0.
struct DepthOrder {
  std::uint32_t depths[4];
};
DepthOrder DepthOrderOf(std::uint32_t depthValue);

// Takes a reference on the shared presentation object, creating it (and changing the
// screen mode in exclusive mode when changeMode counts) on first use. True when a
// reference was taken.
bool AcquireDirectDraw(DisplayWindow window, bool changeMode);
// Gives one back; the last user releases the primary surface and the object.
void ReleaseDirectDraw();
// The display-settings path: 0 when the presentation object is in use (nothing done),
// else 1 after taking a reference (and changing the mode when changeMode counts).
std::uint32_t ChangeDisplayModeGdi(DisplayWindow window, bool changeMode);
// Gives one back; the last user undoes a change in force.
void ReleaseDisplaySettings(DisplayWindow window);

}  // namespace zarn
