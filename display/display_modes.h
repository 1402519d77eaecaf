// Screen modes and the shared surface service: taking and giving back a reference on
// the service (with a mode change while the screen is the window's alone), the mode
// change outside the service, and the depth orders both walk.
#pragma once
#include <cstdint>

#include "display/display_window.h"

namespace zarn {

// The depths a depth value tries, in order, ended by 0.
struct DepthOrder {
  std::uint32_t depths[4];
};
DepthOrder DepthOrderOf(std::uint32_t depthValue);

// Takes a reference on the shared surface service, opening it (and changing the screen
// mode, the screen the window's alone, when changeMode counts) on first use. True when
// a reference was taken.
bool AcquireSurfaceService(DisplayWindow window, bool changeMode);
// Gives one back; the last user closes the screen surface and the service.
void ReleaseSurfaceService();
// The path outside the service: 0 when the service is in use (nothing done), else 1
// after taking a reference (and changing the mode when changeMode counts).
std::uint32_t ChangeModeBySettings(DisplayWindow window, bool changeMode);
// Gives one back; the last user undoes a change in force.
void ReleaseDisplaySettings(DisplayWindow window);

}  // namespace zarn
