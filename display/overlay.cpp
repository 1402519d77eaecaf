/*
 * Works out which part of an overlay's picture lands on the screen and hands it to the device with
 * the colour key. PlaceOverlay gets its rectangles from OverlayRects and hides the overlay when
 * they come out inverted or the window is not visible.
 */
#include "display/overlay.h"

#include "display/display_buffer.h"
#include "display/display_state.h"

namespace zarn {

void OverlayRects(const DisplayBuffer& b, DeviceRect* source, DeviceRect* destination) {
  DeviceRect from{0, 0, static_cast<std::int32_t>(b.width), static_cast<std::int32_t>(b.height)};
  DeviceRect to{b.screenX, b.screenY, b.screenX + static_cast<std::int32_t>(b.displayWidth),
                b.screenY + static_cast<std::int32_t>(b.displayHeight)};
  if (b.screenX < 1) {
    to.left = 0;
    from.left = -b.screenX;
  }
  if (b.screenY < 1) {
    to.top = 0;
    from.top = -b.screenY;
  }
  const std::int32_t screenWidth = static_cast<std::int32_t>(Display().screenWidth);
  const std::int32_t screenHeight = static_cast<std::int32_t>(Display().screenHeight);
  // At screenX 750 on a screen 800 wide, a width of 100 ends at 850; both right edges lose 50.
  if (to.right > screenWidth) {
    from.right -= to.right - screenWidth;
    to.right = screenWidth;
  }
  if (to.bottom > screenHeight) {
    from.bottom -= to.bottom - screenHeight;
    to.bottom = screenHeight;
  }
  *source = from;
  *destination = to;
}

namespace {

bool Inverted(const DeviceRect& r) { return r.right < r.left || r.bottom < r.top; }

}  // namespace

void PlaceOverlay(DisplayBuffer* buffer, std::uint32_t change) {
  if (buffer == nullptr || buffer->isOverlay == 0 || buffer->surface == nullptr) return;
  const DisplayDevice& device = ActiveDisplayDevice();
  const std::uint32_t key = Display().colourKey;
  if (device.WindowVisible(buffer->window)) {
    DeviceRect from, to;
    OverlayRects(*buffer, &from, &to);
    // The source can invert alone: a picture 100 wide shown 400 wide at -150 has its left edge at
    // 150.
    if (!Inverted(from) && !Inverted(to)) {
      if (change == OverlayToHidden) buffer->overlayShown = 0;
      if (change == OverlayToShown) buffer->overlayShown = 1;
      device.SetOverlay(buffer->surface, &from, &to, buffer->overlayShown != 0, key);
      device.EndPresent(buffer->window);
      return;
    }
  }
  // overlayShown is left alone, so a later OverlayKeep can show the overlay again.
  device.SetOverlay(buffer->surface, nullptr, nullptr, false, key);
  device.EndPresent(buffer->window);
}

std::uint32_t ColourKeyFor(std::uint32_t screenBits, std::uint32_t redMask, std::uint32_t blueMask) {
  if (screenBits == 8) return 253;
  // A mask and its negation leave the lowest set bit: 0xF800 and 0x001F give 0x0800 + 1 = 0x0801.
  return (redMask & (0u - redMask)) + (blueMask & (0u - blueMask));
}

}  // namespace zarn
