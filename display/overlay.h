// Overlays: where the overlay goes (the picture's screen area clipped to the screen),
// showing and hiding it, and the colour key the hardware shows it through.
#pragma once
#include <cstdint>

#include "display/display_device.h"

namespace zarn {

struct DisplayBuffer;

enum OverlayChange : std::uint32_t { OverlayKeep = 0, OverlayToHidden = 1, OverlayToShown = 2 };

// The source rectangle (picture pixels) and the destination (screen pixels) of the
// overlay, the destination clipped to the screen and the source shifted by as many
// pixels as the destination lost.
void OverlayRects(const DisplayBuffer& buffer, DeviceRect* source, DeviceRect* destination);

// Places an overlay buffer's overlay; change keeps, hides or shows it. Nothing for
// other buffers.
void PlaceOverlay(DisplayBuffer* buffer, std::uint32_t change);

// The key: 253 on an 8-bit screen, else the lowest bit of the red mask plus the lowest
// bit of the blue mask of the screen surface (a nearly black colour).
std::uint32_t ColourKeyFor(std::uint32_t screenBits, std::uint32_t redMask, std::uint32_t blueMask);

}  // namespace zarn
