#include "convert/cursor_moves.h"
#include "convert/drivers.h"
#include "convert/surface_format.h"

namespace zarn {

void BlockDriver(ConversionContext& context, const ConversionTarget& target, const ConversionSource& source,
                 const std::uint8_t* changedMap, std::uint32_t mapStride, std::uint32_t flags,
                 const ConverterFamily* family) {
  std::uint8_t* const destination = target.destination;
  const std::uint32_t x = target.x, y = target.y;
  const std::ptrdiff_t pitch = target.pitch;
  const std::uint8_t* const planeSet = source.planeSet;
  const std::uint8_t* const alphaPlane = source.alphaPlane;
  const std::uint32_t lumaPitch = source.lumaPitch, lumaRows = source.lumaRows;
  const std::uint32_t width = source.width, height = source.height;
  ConversionCursors& c = context.cursors;
  const ScalingMode mode = ConversionScalingMode(flags);
  std::uint32_t rows = height;
  std::uint32_t planeRows = lumaRows;
  std::ptrdiff_t rowPitch = pitch;
  std::ptrdiff_t lumaStride = lumaPitch;
  std::uint32_t mapStep = mapStride;
  std::ptrdiff_t alsoBelow = 0;  // the map byte of the cell below, for the alternate lines
  if (mode == ScaleAlternateLines) {
    rows /= 2;
    planeRows /= 2;
    rowPitch *= 2;
    lumaStride *= 2;
    mapStep *= 2;
    alsoBelow = mapStride;
  }

  const std::ptrdiff_t b = family->bytesPerPixel;
  std::uint8_t* top = MoveBy(destination, pitch * static_cast<std::ptrdiff_t>(y) + b * static_cast<std::ptrdiff_t>(x));
  if (mode == ScaleDoubleHeightSkip || mode == ScaleDoubleSkip) rowPitch *= 2;
  std::ptrdiff_t pitch16 = rowPitch, advance16 = 0, advance32 = 0;
  SelectRowRoutines(context, flags, &pitch16, 16, rows, family, &advance16);
  SelectRowRoutines(context, flags, &rowPitch, 32, rows, family, &advance32);
  const std::ptrdiff_t s = (mode == ScaleDoubleWidth || mode == ScaleDouble || mode == ScaleDoubleSkip) ? 2 : 1;

  const std::ptrdiff_t chromaPitch = lumaStride / 2;
  const std::uint8_t* plane1 = planeSet + static_cast<std::size_t>(lumaStride) * planeRows;
  const std::uint8_t* plane2 = plane1 + static_cast<std::size_t>(chromaPitch) * (planeRows / 2);
  const bool swapped = (flags & CopyChromaSwapped) != 0;
  const std::uint8_t* crPlane = swapped ? plane2 : plane1;
  const std::uint8_t* cbPlane = swapped ? plane1 : plane2;

  // Puts the cursors at row pair `pair` of a band, column col.
  auto place = [&](std::uint32_t band, std::ptrdiff_t pair, std::uint32_t col) {
    const std::ptrdiff_t r = static_cast<std::ptrdiff_t>(band) * 16 + 2 * pair;
    c.destRow0 = MoveBy(top, r * rowPitch + static_cast<std::ptrdiff_t>(col) * b * s);
    c.destRow1 = MoveBy(c.destRow0, rowPitch);
    c.lumaRow0 = MoveBy(planeSet, r * lumaStride + static_cast<std::ptrdiff_t>(col));
    c.lumaRow1 = MoveBy(c.lumaRow0, lumaStride);
    if (alphaPlane) {
      c.alphaRow0 = MoveBy(alphaPlane, r * lumaStride + static_cast<std::ptrdiff_t>(col));
      c.alphaRow1 = MoveBy(c.alphaRow0, lumaStride);
    }
    const std::ptrdiff_t chroma = (r / 2) * chromaPitch + static_cast<std::ptrdiff_t>(col / 2);
    c.cb = MoveBy(cbPlane, chroma);
    c.cr = MoveBy(crPlane, chroma);
  };
  // Converts the 16 rows of a band from column col, 4 * units pixels wide.
  auto cells = [&](std::uint32_t band, std::uint32_t col, std::uint32_t units) {
    for (std::ptrdiff_t pair = 0; pair < 8; ++pair) {
      place(band, pair, col);
      c.evenGroups(context, units);
    }
  };

  const std::uint8_t* map = changedMap;
  auto marked = [&](std::uint32_t i) { return map[i] != 0 || (alsoBelow && map[alsoBelow + i] != 0); };
  if (c.cells) {
    // Every marked cell in one call, each run of marked cells side by side in a band at
    // once: the same pixels as the walk by pairs below, with the set-up paid once.
    const CellMapWalk walk{map,
                           static_cast<std::ptrdiff_t>(mapStep),
                           alsoBelow,
                           width / 16,
                           rows / 16,
                           {2 * rowPitch, 2 * lumaStride, chromaPitch},
                           {16 * rowPitch, 16 * lumaStride, 8 * chromaPitch},
                           16 * b * s};
    place(0, 0, 0);
    if (walk.bands > 0 && walk.across > 0) c.cells(context, walk);
  } else {
    // The portable path, and the pair routines of the row-doubling modes: by cell
    // pairs, one row pair at a time.
    for (std::uint32_t band = 0; (band + 1) * 16 <= rows; ++band) {
      std::uint32_t col = 0;
      for (; col + 32 <= width; col += 32, map += 2) {
        const bool left = marked(0), right = marked(1);
        if (left && right) cells(band, col, 8);
        else if (left) cells(band, col, 4);
        else if (right) cells(band, col + 16, 4);
      }
      if (col + 16 <= width) {
        if (marked(0)) cells(band, col, 4);
        ++map;
      }
      map += mapStep - width / 16;
    }
  }

  if (width % 16) {
    const std::uint32_t done = width & ~15u;
    FrameDriver(context, {destination, x + done * static_cast<std::uint32_t>(s), y, pitch},
                {planeSet, lumaPitch, lumaRows, alphaPlane, done, 0, width % 16, height}, flags, family);
  }
  if (rows % 16) {
    // The source rows the cell walk covered, and how many destination rows each takes.
    const std::uint32_t done = static_cast<std::uint32_t>(static_cast<std::uint64_t>(rows & ~15u) * height / rows);
    const bool doubled = mode == ScaleDoubleHeight || mode == ScaleDoubleHeightSkip || mode == ScaleDouble ||
                         mode == ScaleDoubleSkip;
    FrameDriver(context, {destination, x, y + done * (doubled ? 2 : 1), pitch},
                {planeSet, lumaPitch, lumaRows, alphaPlane, 0, done, width, height - done}, flags, family);
  }
  if (c.vectorPath) ClearVectorState(context);
}

}  // namespace zarn
