// Stretching: the StretchCaps class of a size change, and the scaling of a picture
// rectangle to the screen.
#pragma once
#include <cstdint>

#include "core/changed_rects.h"
#include "display/display_device.h"

namespace zarn {

struct DisplayBuffer;

// The width class of showing `size` pixels at `shown` (0 when equal).
std::uint32_t WidthStretchClass(std::uint32_t size, std::uint32_t shown);
// The same for the height (the width's classes shifted down by four).
std::uint32_t HeightStretchClass(std::uint32_t size, std::uint32_t shown);

// A picture rectangle scaled to the display size, with its top-left at (originX, originY).
DeviceRect ScaledRect(const DisplayBuffer& buffer, const ChangedRect& rect, std::int32_t originX, std::int32_t originY);
// The whole picture at the display size.
DeviceRect WholeDisplayRect(const DisplayBuffer& buffer, std::int32_t originX, std::int32_t originY);

}  // namespace zarn
