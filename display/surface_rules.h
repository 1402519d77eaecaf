// What a surface's pixel format means for the conversion, how a new surface is made
// black, and the names of the blitting styles.
#pragma once
#include <cstdint>

#include "display/display_device.h"

namespace zarn {

// The SurfaceFormat a pixel format converts as: 13 to 15 for the YUV codes, 1 to 12 for
// the RGB layouts the converters write, 0 for palette indexes (unusable), -1 for
// anything else.
std::int32_t SurfaceFormatOfPixels(const DevicePixelFormat& format);
// The same read from a surface through the device; -1 for no surface.
std::int32_t SurfaceFormatOf(DeviceSurface* surface);

// Fills a new surface of width x height in the given SurfaceFormat with its black.
void ClearSurface(const DeviceLock& lock, std::uint32_t format, std::uint32_t width, std::uint32_t height);

// Bytes per pixel of an RGB SurfaceFormat (2 for the packed YUV formats, 1 for Yv12's
// luma, 0 for none).
std::uint32_t BytesPerPixelOf(std::uint32_t format);

// The name text of a style 1 .. 10; null otherwise.
const char* BlitStyleName(std::uint32_t style);

}  // namespace zarn
