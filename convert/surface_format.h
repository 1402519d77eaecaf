// Destination pixel formats, the copy flags and the scaling modes of a conversion.
#pragma once
#include <cstdint>

namespace zarn {

// Low 4 bits of the copy flags. Byte orders are as stored in memory; 16-bit formats
// are little-endian words.
enum SurfaceFormat : std::uint32_t {
  FormatNone = 0,
  Bgr24 = 1,      // blue, green, red
  Rgb24 = 2,      // red, green, blue
  Bgrx32 = 3,     // blue, green, red, 0
  Rgbx32 = 4,     // red, green, blue, 0
  Bgra32 = 5,     // blue, green, red, alpha
  Rgba32 = 6,     // red, green, blue, alpha
  Argb4444 = 7,   // A4 R4 G4 B4
  Argb1555 = 8,   // A1 R5 G5 B5
  Rgb555 = 9,     // x1 R5 G5 B5
  Rgb565 = 10,    // R5 G6 B5
  Rgb556 = 11,    // R5 G5 B6
  Rgb466 = 12,    // R4 G6 B6
  Yuy2 = 13,      // Y0 U Y1 V per pixel pair
  Uyvy = 14,      // U Y0 V Y1 per pixel pair
  Yv12 = 15,      // Y plane, V plane, U plane
};

using CopyFlags = std::uint32_t;

inline constexpr CopyFlags SurfaceFormatMask = 0xF;
inline constexpr CopyFlags CopyChromaSwapped = 0x10000;  // the chroma planes exchange roles
inline constexpr CopyFlags CopyGrayscale = 0x20000;      // luma only, as gray
inline constexpr CopyFlags NoVectorCode = 0x40000;       // portable row routines only
inline constexpr CopyFlags CopyNeverSkip = 0x80000;      // a late frame is still converted
inline constexpr CopyFlags CopyWholeFrame = 0x80000000u; // ignore the changed-cell map

// Bits 28 to 30 of the copy flags.
enum ScalingMode : std::uint32_t {
  ScaleNone = 0,
  ScaleDoubleHeight = 1,
  ScaleDoubleHeightSkip = 2,
  ScaleDoubleWidth = 3,
  ScaleDouble = 4,
  ScaleDoubleSkip = 5,
  ScaleAlternateLines = 6,
  ScaleForceNone = 7,  // only meaningful when opening; converts as ScaleNone
};

inline constexpr CopyFlags ScalingModeFlags(ScalingMode mode) { return static_cast<CopyFlags>(mode) << 28; }
// The mode the converters use: ScaleForceNone counts as ScaleNone.
inline constexpr ScalingMode ConversionScalingMode(CopyFlags flags) {
  std::uint32_t mode = (flags >> 28) & 7;
  return static_cast<ScalingMode>(mode == 7 ? 0 : mode);
}

}  // namespace zarn
