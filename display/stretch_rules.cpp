/*
 * Decides which display sizes a buffer may take and maps picture rectangles to the accepted size.
 * SetDisplaySize classifies each requested dimension and stores it when the buffer's stretchCaps
 * cover that class; ScaledRect and WholeDisplayRect then work from the stored displayWidth and
 * displayHeight.
 */
#include "display/stretch_rules.h"

#include "display/display_buffer.h"

namespace zarn {

std::uint32_t WidthStretchClass(std::uint32_t size, std::uint32_t shown) {
  if (shown == size) return 0;
  // Whole factors are tested before the general case: 320 shown at 640 is StretchWidthUpInteger,
  // at 160 StretchWidthDownInteger, but at 480 plain StretchWidthUp.
  if (size != 0 && shown % size == 0) return StretchWidthUpInteger;
  if (shown != 0 && size % shown == 0) return StretchWidthDownInteger;
  return shown > size ? StretchWidthUp : StretchWidthDown;
}

std::uint32_t HeightStretchClass(std::uint32_t size, std::uint32_t shown) { return WidthStretchClass(size, shown) >> 4; }

std::uint32_t SetDisplaySize(DisplayBuffer* buffer, std::uint32_t width, std::uint32_t height) {
  if (buffer == nullptr) return 0;
  if (width == 0) width = buffer->screenWidth;
  if (height == 0) height = buffer->screenHeight;
  std::uint32_t result = 1;
  const std::uint32_t widthClass = WidthStretchClass(buffer->width, width);
  // Every bit of the class must be in stretchCaps, so class 0 (unchanged size) passes. A refused
  // width keeps the old displayWidth, and the height is still judged on its own.
  if ((widthClass & buffer->stretchCaps) == widthClass) {
    buffer->displayWidth = width;
  } else {
    result = 0;
  }
  const std::uint32_t heightClass = HeightStretchClass(buffer->height, height);
  if ((heightClass & buffer->stretchCaps) == heightClass) {
    buffer->displayHeight = height;
  } else {
    result = 0;
  }
  buffer->windowWidth = buffer->nonClientWidth + buffer->displayWidth;
  buffer->windowHeight = buffer->nonClientHeight + buffer->displayHeight;
  return result;
}

namespace {

std::int32_t Scale(std::uint32_t value, std::uint32_t shown, std::uint32_t size) {
  if (size == 0) return 0;
  // The 64-bit product cannot overflow, and the division rounds down: 5 * 480 / 320 gives 7.
  return static_cast<std::int32_t>(static_cast<std::uint64_t>(value) * shown / size);
}

}  // namespace

DeviceRect ScaledRect(const DisplayBuffer& b, const ChangedRect& r, std::int32_t originX, std::int32_t originY) {
  DeviceRect out;
  out.left = originX + Scale(r.x, b.displayWidth, b.width);
  out.top = originY + Scale(r.y, b.displayHeight, b.height);
  out.right = out.left + Scale(r.width, b.displayWidth, b.width);
  out.bottom = out.top + Scale(r.height, b.displayHeight, b.height);
  return out;
}

DeviceRect WholeDisplayRect(const DisplayBuffer& b, std::int32_t originX, std::int32_t originY) {
  return {originX, originY, originX + static_cast<std::int32_t>(b.displayWidth),
          originY + static_cast<std::int32_t>(b.displayHeight)};
}

}  // namespace zarn
