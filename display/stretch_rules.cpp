/*
 * Decides which size changes the display may use and computes the screen rectangles that result.
 * SetDisplaySize classes the wanted width and height against the picture size and accepts each
 * only if the buffer's stretchCaps holds every bit of that class; StretchCapsFromFx builds class
 * words of that kind from an effects capability word. ScaledRect and WholeDisplayRect then work
 * from the display size stored in the buffer.
 */
#include "display/stretch_rules.h"

#include "display/display_buffer.h"

namespace zarn {

std::uint32_t WidthStretchClass(std::uint32_t size, std::uint32_t shown) {
  if (shown == size) return 0;
  // Whole factors are tested first: 320 shown at 640 leaves no remainder and gets the integer
  // class, while 320 shown at 480 falls through to StretchWidthUp.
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
  // An unchanged width has class 0 and passes without any capability. Width and height are judged
  // separately, so a refused one keeps its old value while the other is still stored, and the
  // result is 0.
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

StretchCapsPair StretchCapsFromFx(std::uint32_t fx) {
  struct Entry {
    std::uint32_t overlayBit, blitBit, classes;
  };
  // Each general row also contains the bit of its whole-factor row (0xC0000000 includes
  // 0x80000000), so general stretching allows whole factors too.
  static constexpr Entry kTable[] = {
      {0x800000, 0x4000, 0xC0000000u},   // stretch x
      {0x1000000, 0x8000, 0x80000000u},  // stretch x by whole factors
      {0x80000, 0x400, 0x30000000},      // shrink x
      {0x100000, 0x800, 0x20000000},     // shrink x by whole factors
      {0x2000000, 0x10000, 0x0C000000},  // stretch y
      {0x4000000, 0x20000, 0x08000000},  // stretch y by whole factors
      {0x200000, 0x1000, 0x03000000},    // shrink y
      {0x400000, 0x2000, 0x02000000},    // shrink y by whole factors
  };
  StretchCapsPair caps{0, 0};
  for (const Entry& e : kTable) {
    if ((fx & e.overlayBit) != 0) caps.overlay |= e.classes;
    if ((fx & e.blitBit) != 0) caps.blit |= e.classes;
  }
  return caps;
}

namespace {

std::int32_t Scale(std::uint32_t value, std::uint32_t shown, std::uint32_t size) {
  if (size == 0) return 0;
  // The product is formed in 64 bits so that it cannot wrap before the division, which rounds
  // down: 100 of 320 shown at 640 gives 200.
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
