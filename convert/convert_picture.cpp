#include "convert/convert_picture.h"

#include <cstring>

#include "convert/colour_tables.h"
#include "convert/conversion_context.h"
#include "convert/converter_family.h"
#include "convert/cursor_moves.h"

namespace zarn {

namespace {

// The family of each RGB or packed format, without and with alpha planes.
struct FormatFamilies {
  FamilyIndex plain;
  FamilyIndex withAlpha;
};

constexpr FormatFamilies kDispatch[15] = {
    {Family24, Family24},                       // 1 Bgr24
    {Family24Reversed, Family24Reversed},       // 2 Rgb24
    {Family32, Family32},                       // 3 Bgrx32
    {Family32Reversed, Family32Reversed},       // 4 Rgbx32
    {Family32, Family32Alpha},                  // 5 Bgra32
    {Family32Reversed, Family32ReversedAlpha},  // 6 Rgba32
    {Family16, FamilyArgb4444},                 // 7 Argb4444
    {Family16, FamilyArgb1555},                 // 8 Argb1555
    {Family16, Family16},                       // 9 Rgb555
    {Family16, Family16},                       // 10 Rgb565
    {Family16, Family16},                       // 11 Rgb556
    {Family16, Family16},                       // 12 Rgb466
    {FamilyYuy2, FamilyYuy2},                   // 13 Yuy2
    {FamilyUyvy, FamilyUyvy},                   // 14 Uyvy
    {Family16, Family16},                       // 15 Yv12 has its own converter
};

// Whether every cell changed: the first zero byte of the map is its terminating one.
bool EveryCellChanged(const Picture& p) {
  const void* zero = std::memchr(p.changedMap, 0, std::size_t{p.mapCount} + 1);
  return zero == p.changedMap + p.mapCount;
}

}  // namespace

void PrepareConversion(ConversionContext* context, CopyFlags flags) {
  PrepareColourTables(ContextOrDefault(context), flags & SurfaceFormatMask);
}

void ConvertPicture(ConversionContext* context, const Picture& picture, void* destination, std::ptrdiff_t pitch,
                    std::uint32_t destinationRows, std::uint32_t x, std::uint32_t y, CopyFlags flags) {
  if (!destination) return;
  ConversionContext& c = ContextOrDefault(context);
  flags |= picture.pictureFlags & PictureCopyBits;
  const std::uint32_t format = flags & SurfaceFormatMask;
  PrepareColourTables(c, format);

  std::uint8_t* dest = static_cast<std::uint8_t*>(destination);
  if (pitch < 0) {
    dest = MoveBy(dest, -pitch * (static_cast<std::ptrdiff_t>(destinationRows) - static_cast<std::ptrdiff_t>(y) - 1));
    y = 0;
  }

  // A picture that does not fit its planes (or a map too narrow for it) is not read.
  const Picture& p = picture;
  const bool fits = p.planeSet && p.width <= p.lumaPitch && p.height <= p.lumaRows && p.lumaPitch % 16 == 0 &&
                    p.lumaRows % 16 == 0;
  if (!fits || format < 1 || format > 15) return;
  if (format == Yv12) {
    ConvertFrameYv12({dest, x, y, pitch}, destinationRows,
                     {p.planeSet, p.lumaPitch, p.lumaRows, nullptr, 0, 0, p.width, p.height}, flags);
    return;
  }
  const FormatFamilies& families = kDispatch[format - 1];
  const FamilyEntries& e = familyEntries[p.alphaPlane ? families.withAlpha : families.plain];
  const std::uint32_t mapStride = p.lumaPitch / 16;
  const bool mapUsable = p.changedMap && p.mapStride == mapStride && p.mapCount >= mapStride * (p.lumaRows / 16);
  const ConversionTarget target{dest, x, y, pitch};
  const ConversionSource source{p.planeSet, p.lumaPitch, p.lumaRows, p.alphaPlane, 0, 0, p.width, p.height};
  if ((flags & CopyWholeFrame) || !mapUsable || EveryCellChanged(p)) {
    e.convertFrame(c, target, source, flags);
  } else {
    e.convertChangedBlocks(c, target, source, p.changedMap, mapStride, flags);
  }
}

}  // namespace zarn
