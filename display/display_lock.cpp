// Locking a display buffer for a conversion, and giving it back.
#include "display/display_buffer.h"
#include "display/display_device.h"
#include "display/display_state.h"
#include "display/overlay.h"
#include "display/software_cursor.h"

namespace zarn {

namespace {

// A surface that the lock finds lost is restored and locked again; one that keeps
// failing after that many restores counts as not lockable.
constexpr int kMaxRestores = 8;

// Whether the picture at its place lies inside the locked screen memory.
bool PictureInside(const DisplayBuffer& b, const DeviceLock& lock, std::int32_t x, std::int32_t y) {
  return x >= 0 && y >= 0 && static_cast<std::uint64_t>(x) + b.width <= lock.width &&
         static_cast<std::uint64_t>(y) + b.height <= lock.height;
}

}  // namespace

std::uint32_t LockDisplayBuffer(DisplayBuffer* buffer) {
  if (buffer == nullptr) return 0;
  if (buffer->surface == nullptr) {
    if (buffer->bitmapPixels == nullptr) return 0;
    buffer->destination = buffer->bitmapPixels;
    buffer->pitch = static_cast<std::int32_t>(buffer->bitmapPitch);
    return 1;
  }
  const DisplayDevice& device = ActiveDisplayDevice();
  if (buffer->softwareCursor != 0) HideCursorOverPicture(*buffer);
  DeviceLock lock{};
  int restores = 0;
  while (device.Lock(buffer->surface, &lock) != LockStatus::Locked) {
    buffer->flags |= ConvertWholeNext;  // what the surface held is gone
    if (++restores > kMaxRestores || !device.Restore(buffer->surface)) {
      ShowCursorAgain(*buffer);
      return 0;
    }
  }
  std::uint8_t* destination = lock.address;
  if (buffer->isPrimary != 0) {
    // The picture's place on the screen, which must lie inside the screen memory.
    std::int32_t originX = 0, originY = 0;
    device.ScreenSurfaceOrigin(buffer->window, &originX, &originY);
    const std::int32_t x = buffer->screenX - originX, y = buffer->screenY - originY;
    if (!PictureInside(*buffer, lock, x, y)) {
      device.Unlock(buffer->surface, lock.address);
      ShowCursorAgain(*buffer);
      return 0;
    }
    destination += static_cast<std::ptrdiff_t>(x) * Display().screenBytesPerPixel +
                   static_cast<std::ptrdiff_t>(y) * lock.pitch;
  }
  buffer->lockedSurface = lock.address;
  buffer->destination = destination;
  buffer->pitch = lock.pitch;
  return 1;
}

std::uint32_t UnlockDisplayBuffer(DisplayBuffer* buffer) {
  if (buffer == nullptr) return 0;
  if (buffer->surface != nullptr) {
    if (buffer->lockedSurface != nullptr) ActiveDisplayDevice().Unlock(buffer->surface, buffer->lockedSurface);
    buffer->lockedSurface = nullptr;
    ShowCursorAgain(*buffer);
    buffer->destination = nullptr;
    buffer->pitch = 0;
    PlaceOverlay(buffer, OverlayToShown);
  } else {
    buffer->destination = nullptr;
    buffer->pitch = 0;
  }
  buffer->flags &= ~ConvertWholeNext;
  return 1;
}

}  // namespace zarn
