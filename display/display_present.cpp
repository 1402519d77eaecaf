// Presenting: the changed rectangles (or the whole picture) reach the window, scaled
// to the display size.
#include "display/display_buffer.h"
#include "display/display_device.h"
#include "display/display_state.h"
#include "display/stretch_rules.h"

namespace zarn {

namespace {

// The rectangle i of the list, or the whole picture.
ChangedRect RectAt(const DisplayBuffer& b, const ChangedRect* rects, std::uint32_t i) {
  return rects != nullptr ? rects[i] : ChangedRect{0, 0, b.width, b.height};
}

DeviceRect SourceRect(const ChangedRect& r) {
  return {static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y), static_cast<std::int32_t>(r.x + r.width),
          static_cast<std::int32_t>(r.y + r.height)};
}

// The destination of rectangle i on the screen; the whole picture exactly at the
// display size.
DeviceRect ScreenRect(const DisplayBuffer& b, const ChangedRect* rects, std::uint32_t i, std::int32_t x, std::int32_t y) {
  return rects != nullptr ? ScaledRect(b, rects[i], x, y) : WholeDisplayRect(b, x, y);
}

// The layer over the picture, drawn by a device that has one.
void DrawLayerOver(const DisplayBuffer& b) {
  const DisplayDevice& device = ActiveDisplayDevice();
  if (device.DrawLayer != nullptr) device.DrawLayer(b.window, b.layer, WholeDisplayRect(b, b.positionX, b.positionY));
}

void PresentPrimary(const DisplayBuffer& b, const ChangedRect* rects, std::uint32_t count) {
  const DisplayDevice& device = ActiveDisplayDevice();
  DrawLayerOver(b);
  if (device.ShowScreenRects == nullptr) return;  // the conversion wrote the screen itself
  constexpr std::uint32_t kMost = 16;
  DeviceRect shown[kMost];
  const std::uint32_t n = rects == nullptr ? 1 : (count < kMost ? count : kMost);
  for (std::uint32_t i = 0; i < n; ++i) shown[i] = ScreenRect(b, rects, i, b.screenX, b.screenY);
  device.ShowScreenRects(b.window, shown, n);
}

}  // namespace

std::uint32_t SetDisplayLayer(DisplayBuffer* buffer, const DisplayLayer* layer) {
  if (buffer == nullptr) return 0;
  buffer->layer = layer;
  return ActiveDisplayDevice().DrawLayer != nullptr ? 1 : 0;
}

void PresentDisplayBuffer(DisplayBuffer* buffer, const ChangedRect* rectangles, std::uint32_t count) {
  if (buffer == nullptr || count == 0) return;
  const DisplayBuffer& b = *buffer;
  const DisplayDevice& device = ActiveDisplayDevice();
  const std::uint32_t n = rectangles == nullptr ? 1 : count;
  if (b.isPrimary != 0) {
    PresentPrimary(b, rectangles, count);
    return;
  }
  if (b.isOverlay != 0 || b.isOffscreen != 0) {
    // The key shows the overlay; the off-screen surface is blitted.
    if (b.isOffscreen != 0 && device.BeginPresent != nullptr) {
      device.BeginPresent(b.window, b.surface, WholeDisplayRect(b, b.screenX, b.screenY));
    }
    device.ClipScreen(b.clip);
    for (std::uint32_t i = 0; i < n; ++i) {
      const DeviceRect to = ScreenRect(b, rectangles, i, b.screenX, b.screenY);
      if (b.isOverlay != 0) {
        device.FillScreen(to, Display().colourKey);
      } else {
        device.Blit(b.surface, SourceRect(RectAt(b, rectangles, i)), to);
      }
    }
    device.ClipScreen(nullptr);
    DrawLayerOver(b);
    device.EndPresent(b.window);
    return;
  }
  if (b.bitmap == nullptr) return;
  for (std::uint32_t i = 0; i < n; ++i) {
    const DeviceRect to = ScreenRect(b, rectangles, i, b.positionX, b.positionY);
    device.StretchBitmap(b.bitmap, b.window, to, SourceRect(RectAt(b, rectangles, i)));
  }
  DrawLayerOver(b);
  device.EndPresent(b.window);
}

}  // namespace zarn
