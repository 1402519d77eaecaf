/*
 * Translates device pixel formats into the converters' SurfaceFormat numbers and uses those
 * numbers to blacken new surfaces; it also supplies style names. SurfaceFormatOf asks the device
 * for a surface's format and leaves the decision to SurfaceFormatOfPixels, which hands 16-bit
 * layouts to SixteenBitFormat. ClearSurface writes through a lock its caller already holds,
 * choosing the fill pattern by format.
 */
#include "display/surface_rules.h"

#include <cstring>

#include "convert/surface_format.h"
#include "display/display_buffer.h"

namespace zarn {

namespace {

// All three colour masks must match exactly. The alpha mask decides only between Argb1555 and
// Rgb555, and is required for Argb4444.
std::int32_t SixteenBitFormat(const DevicePixelFormat& f) {
  const std::uint32_t r = f.red, g = f.green, b = f.blue;
  if (r == 0xF800 && g == 0x07E0 && b == 0x001F) return Rgb565;
  if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) return f.alpha == 0x8000 ? Argb1555 : Rgb555;
  // The two layouts with a 6-bit blue are accepted as the converters write them
  // (red 5 at 11, green 5 at 6, blue 6; red 4 at 12, green 6 at 6, blue 6).
  if (r == 0xF800 && g == 0x07C0 && b == 0x003F) return Rgb556;
  if (r == 0xF000 && g == 0x0FC0 && b == 0x003F) return Rgb466;
  if (f.alpha == 0xF000 && r == 0x0F00 && g == 0x00F0 && b == 0x000F) return Argb4444;
  return -1;
}

// Writes each word low byte first, whatever the processor's own order, and needs no alignment of
// row.
void FillWords16(std::uint8_t* row, std::uint32_t pixels, std::uint16_t first, std::uint16_t second) {
  for (std::uint32_t i = 0; i < pixels; ++i) {
    const std::uint16_t word = (i & 1) == 0 ? first : second;
    row[2 * i] = static_cast<std::uint8_t>(word);
    row[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
  }
}

}  // namespace

std::int32_t SurfaceFormatOfPixels(const DevicePixelFormat& f) {
  // A FourCC settles the matter before bits or masks are looked at, so an unknown code gives -1
  // even if its bit count would match an RGB case.
  if (f.fourCC != 0) {
    if (f.fourCC == FourCCUyvy) return Uyvy;
    if (f.fourCC == FourCCYv12) return Yv12;
    if (f.fourCC == FourCCYuy2) return Yuy2;
    return -1;
  }
  switch (f.bits) {
    case 8: return 0;
    // A red mask of 0xFF0000 puts red in the highest of the three bytes, so blue comes first in
    // memory: hence Bgr24.
    case 24: return f.red == 0xFF0000 ? Bgr24 : Rgb24;
    case 32:
      if (f.alpha == 0) return f.red == 0xFF0000 ? Bgrx32 : Rgbx32;
      return f.red == 0xFF0000 ? Bgra32 : Rgba32;
    case 16: return SixteenBitFormat(f);
    default: return -1;
  }
}

std::int32_t SurfaceFormatOf(DeviceSurface* surface) {
  DevicePixelFormat format{};
  if (surface == nullptr || !ActiveDisplayDevice().SurfaceFormat(surface, &format)) return -1;
  return SurfaceFormatOfPixels(format);
}

std::uint32_t BytesPerPixelOf(std::uint32_t format) {
  switch (format) {
    case Bgr24: case Rgb24: return 3;
    case Bgrx32: case Rgbx32: case Bgra32: case Rgba32: return 4;
    case Yv12: return 1;
    case FormatNone: return 0;
    // Up to Yv12, what is left here is the 16-bit RGB and packed YUV formats, at 2 bytes each;
    // larger numbers are no format and give 0.
    default: return format > Yv12 ? 0 : 2;
  }
}

void ClearSurface(const DeviceLock& lock, std::uint32_t format, std::uint32_t width, std::uint32_t height) {
  if (lock.address == nullptr) return;
  std::uint8_t* const base = lock.address;
  const std::ptrdiff_t pitch = lock.pitch;
  if (format == Yv12) {
    for (std::uint32_t r = 0; r < height; ++r) std::memset(base + r * pitch, 16, width);
    // The V and the U plane follow the luma plane, at half pitch and half height each.
    const std::ptrdiff_t chromaPitch = pitch / 2;
    const std::uint32_t chromaRows = height / 2;
    const std::uint32_t halfWidth = (width + 1) / 2;
    // Rounding an odd width up can exceed half the pitch, so the fill is capped at the chroma row:
    // width 5 with pitch 5 gives halfWidth 3 but chromaPitch 2, and 2 bytes are written.
    const std::uint32_t chromaWidth = static_cast<std::ptrdiff_t>(halfWidth) <= chromaPitch ? halfWidth : static_cast<std::uint32_t>(chromaPitch);
    std::uint8_t* chroma = base + pitch * static_cast<std::ptrdiff_t>(height);
    // The two chroma planes lie back to back, so one loop covers both; 128 is neutral colour.
    for (std::uint32_t r = 0; r < 2 * chromaRows; ++r) std::memset(chroma + r * chromaPitch, 128, chromaWidth);
    return;
  }
  for (std::uint32_t r = 0; r < height; ++r) {
    std::uint8_t* row = base + r * pitch;
    if (format == Yuy2) {
      FillWords16(row, width, 0x8000, 0x8000);  // Y 0, then U / V 0x80
    } else if (format == Uyvy) {
      // Low byte first this is 0x80, 0x00: chroma before luma, the reverse of Yuy2.
      FillWords16(row, width, 0x0080, 0x0080);
    } else {
      std::memset(row, 0, std::size_t{width} * BytesPerPixelOf(format));
    }
  }
}

const char* BlitStyleName(std::uint32_t style) {
  switch (style) {
    case StylePrimary: return "DirectDraw primary surface";
    case StyleDibSection: return "DIB Section";
    case StyleOverlayYv12: return "DirectDraw YV12 overlay";
    case StyleOverlayYuy2: return "DirectDraw YUY2 overlay";
    case StyleOverlayUyvy: return "DirectDraw UYVY overlay";
    case StyleOffscreenYv12: return "DirectDraw YV12 off-screen surface";
    case StyleOffscreenYuy2: return "DirectDraw YUY2 off-screen surface";
    case StyleOffscreenUyvy: return "DirectDraw UYVY off-screen surface";
    case StyleOffscreenRgbVideo: return "DirectDraw RGB off-screen video surface";
    case StyleOffscreenRgbSystem: return "DirectDraw RGB off-screen system surface";
    default: return nullptr;
  }
}

const char* GetBlitStyleName(const DisplayBuffer* buffer) {
  if (buffer == nullptr) return nullptr;
  const DisplayDevice& device = ActiveDisplayDevice();
  // The device's own name wins; the common table serves when the device has no StyleName entry or
  // that entry returns null.
  const char* own = device.StyleName != nullptr ? device.StyleName(buffer->style) : nullptr;
  return own != nullptr ? own : BlitStyleName(buffer->style);
}

}  // namespace zarn
