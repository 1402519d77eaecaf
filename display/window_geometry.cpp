/*
 * Ties the picture's place on the screen to its window's outer and client rectangles. New buffers
 * get their borders and sizes from one device reading; later moves of the picture read the window
 * again and update the screen position and the overlay. Aligning a proposed window position reads
 * no window: it relies on the borders stored earlier, so these must be taken first.
 */
#include "display/window_geometry.h"

#include "display/display_buffer.h"
#include "display/display_device.h"
#include "display/display_state.h"
#include "display/overlay.h"

namespace zarn {

void TakeWindowGeometry(DisplayBuffer& b) {
  WindowGeometry g{};
  // After a failed reading all figures are 0, so the window counts as borderless and as large as
  // the display size.
  if (!ActiveDisplayDevice().ReadWindow(b.window, &g)) g = WindowGeometry{};
  b.borderLeft = g.clientLeft - g.windowLeft;
  b.borderTop = g.clientTop - g.windowTop;
  b.nonClientWidth = static_cast<std::uint32_t>(g.windowWidth - g.clientWidth);
  b.nonClientHeight = static_cast<std::uint32_t>(g.windowHeight - g.clientHeight);
  b.windowWidth = b.nonClientWidth + b.displayWidth;
  b.windowHeight = b.nonClientHeight + b.displayHeight;
  b.screenX = g.clientLeft;
  b.screenY = g.clientTop;
  b.positionX = b.positionY = 0;
}

std::uint32_t SetDisplayPosition(DisplayBuffer* buffer, std::int32_t x, std::int32_t y) {
  if (buffer == nullptr) return 0;
  WindowGeometry g{};
  if (!ActiveDisplayDevice().ReadWindow(buffer->window, &g)) {
    // Without a reading, the old client origin is recovered from the stored values: screenX 110
    // with positionX 10 gives 100.
    g.clientLeft = buffer->screenX - buffer->positionX;
    g.clientTop = buffer->screenY - buffer->positionY;
  }
  buffer->screenX = g.clientLeft + x;
  buffer->screenY = g.clientTop + y;
  buffer->positionX = x;
  buffer->positionY = y;
  buffer->flags |= ConvertWholeNext;
  PlaceOverlay(buffer, OverlayKeep);
  return 1;
}

namespace {

// Keeps a picture of `size` pixels starting at `start` on a screen of `screen` pixels.
std::int32_t KeepOnScreen(std::int32_t start, std::uint32_t size, std::uint32_t screen) {
  // The 64-bit sum cannot overflow. Start 700, size 640 and screen 1024 give 384; a picture larger
  // than the screen ends at 0.
  if (static_cast<std::int64_t>(start) + size > screen) start = static_cast<std::int32_t>(screen) - static_cast<std::int32_t>(size);
  return start < 0 ? 0 : start;
}

}  // namespace

void AlignWindowPosition(const DisplayBuffer* buffer, std::int32_t* x, std::int32_t* y) {
  if (buffer == nullptr || x == nullptr || y == nullptr) return;
  const bool primary = buffer->style == StylePrimary;
  std::int32_t left = *x + buffer->borderLeft;
  if (primary) left = KeepOnScreen(left, buffer->width, buffer->screenWidth);
  // 8 bytes of each screen row: 2 pixels of 4 bytes, 8 of 3, 4 of 2 (or fewer).
  const std::uint32_t bytes = Display().screenBytesPerPixel;
  const std::int32_t multiple = bytes == 4 ? 2 : bytes == 3 ? 8 : 4;
  // Rounds up to a multiple, which must be a power of two: with 4, 13 becomes 16 and -3 becomes 0.
  left = (left + multiple - 1) & -multiple;
  *x = left - buffer->borderLeft;
  std::int32_t top = *y + buffer->borderTop;
  if (primary) top = KeepOnScreen(top, buffer->height, buffer->screenHeight);
  *y = top - buffer->borderTop;
}

}  // namespace zarn
