// The planar converter: the destination holds a Y plane, then a V and a U plane of half
// the width and height. Planes are copied, not converted.
#include <cstring>

#include "convert/converter_family.h"
#include "convert/cursor_moves.h"
#include "convert/surface_format.h"

namespace zarn {

namespace {

// Makes position, source position and length even, as the chroma planes need.
void MakeEven(std::uint32_t& at, std::uint32_t& source, std::uint32_t& length) {
  if (length == 0) return;
  if (at & 1) {
    at += 1;
    length -= 1;
    if (source & 1) source += 1;
  } else if (source & 1) {
    source += 1;
    length -= 1;
  }
  length &= ~1u;
}

void CopyRect(std::uint8_t* to, std::ptrdiff_t toPitch, const std::uint8_t* from, std::ptrdiff_t fromPitch,
              std::uint32_t width, std::uint32_t height) {
  for (std::uint32_t r = 0; r < height; ++r) {
    std::memcpy(to, from, width);
    to = MoveBy(to, toPitch);
    from = MoveBy(from, fromPitch);
  }
}

void FillRect(std::uint8_t* to, std::ptrdiff_t toPitch, std::uint8_t value, std::uint32_t width,
              std::uint32_t height) {
  for (std::uint32_t r = 0; r < height; ++r) {
    std::memset(to, value, width);
    to = MoveBy(to, toPitch);
  }
}

}  // namespace

void ConvertFrameYv12(const ConversionTarget& target, std::uint32_t destinationRows, const ConversionSource& source,
                      std::uint32_t flags) {
  std::uint8_t* const destination = target.destination;
  std::uint32_t x = target.x, y = target.y;
  const std::ptrdiff_t pitch = target.pitch;
  const std::uint8_t* const planeSet = source.planeSet;
  const std::uint32_t lumaPitch = source.lumaPitch, lumaRows = source.lumaRows;
  std::uint32_t sourceX = source.x, sourceY = source.y, width = source.width, height = source.height;
  MakeEven(x, sourceX, width);
  MakeEven(y, sourceY, height);
  if (width == 0 || height == 0) return;

  // A bottom-up destination (negative pitch) arrives with destination at its first
  // row, the highest one; each of its three planes is then bottom-up as well, and they
  // follow each other upward in memory from the buffer's lowest address.
  const std::ptrdiff_t rows = destinationRows;
  const std::ptrdiff_t chromaPitch = pitch / 2;
  std::uint8_t* vFirst;
  std::uint8_t* uFirst;
  if (pitch >= 0) {
    vFirst = MoveBy(destination, pitch * rows);
    uFirst = MoveBy(vFirst, chromaPitch * rows / 2);
  } else {
    const std::ptrdiff_t magnitude = -pitch;
    std::uint8_t* lowest = MoveBy(destination, pitch * (rows - 1));
    std::uint8_t* vLowest = MoveBy(lowest, magnitude * rows);
    std::uint8_t* uLowest = MoveBy(vLowest, (magnitude / 2) * rows / 2);
    vFirst = MoveBy(vLowest, (magnitude / 2) * (rows / 2 - 1));
    uFirst = MoveBy(uLowest, (magnitude / 2) * (rows / 2 - 1));
  }

  CopyRect(MoveBy(destination, pitch * static_cast<std::ptrdiff_t>(y) + static_cast<std::ptrdiff_t>(x)), pitch,
           planeSet + static_cast<std::size_t>(sourceY) * lumaPitch + sourceX, lumaPitch, width, height);

  x /= 2;
  y /= 2;
  sourceX /= 2;
  sourceY /= 2;
  width /= 2;
  height /= 2;
  const std::uint32_t sourceChromaPitch = lumaPitch / 2;
  const std::uint8_t* plane1 = planeSet + static_cast<std::size_t>(lumaPitch) * lumaRows;  // Cr
  const std::uint8_t* plane2 = plane1 + static_cast<std::size_t>(sourceChromaPitch) * (lumaRows / 2);  // Cb
  const bool swapped = (flags & CopyChromaSwapped) != 0;
  const std::size_t from = static_cast<std::size_t>(sourceY) * sourceChromaPitch + sourceX;
  const std::ptrdiff_t to = chromaPitch * static_cast<std::ptrdiff_t>(y) + static_cast<std::ptrdiff_t>(x);
  std::uint8_t* vRect = MoveBy(vFirst, to);
  std::uint8_t* uRect = MoveBy(uFirst, to);
  if (flags & CopyGrayscale) {
    FillRect(vRect, chromaPitch, 0x80, width, height);
    FillRect(uRect, chromaPitch, 0x80, width, height);
  } else {
    CopyRect(vRect, chromaPitch, (swapped ? plane2 : plane1) + from, sourceChromaPitch, width, height);
    CopyRect(uRect, chromaPitch, (swapped ? plane1 : plane2) + from, sourceChromaPitch, width, height);
  }
}

}  // namespace zarn
