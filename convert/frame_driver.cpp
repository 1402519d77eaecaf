/*
 * Converts a rectangle of a picture held as luma, two chroma planes and optional alpha into
 * destination rows. FrameDriver sets the cursors in the context, has SelectRowRoutines choose the
 * row routines, then walks the source in row pairs that share a chroma row, leaving an odd first
 * row or a leftover last row to convertRow. A pair is split into a head, whole groups and a tail;
 * these move the shared cursors along, so nextRow adds just the rest of the pitch. The two helpers
 * keep a vote, carried from call to call, on which head is faster.
 */
#include "convert/colour_tables.h"
#include "base/cpu_features.h"
#include "convert/cursor_moves.h"
#include "convert/drivers.h"
#include "convert/surface_format.h"

namespace zarn {

namespace {

// AlignmentVote word: bit 0 decided, bit 1 method (0 align the destination, 1 align the
// source column), bit 2 timing running, bits 3-7 a count starting at 16, bits 8-31 the
// time of the destination-aligning head. A decided word is measured afresh once it has
// served about 2048 rows (its age, counted 4 per row, has passed 8192).
void AgeAlignmentVote(ConversionCursors& c, std::uint32_t height) {
  std::uint32_t& word = *c.alignmentVote;
  std::uint32_t& age = *c.alignmentAge;
  if (word == 0) {
    word = 0x80;
  } else if (word & 1) {
    // The age stays as it is here; FinishAlignmentTiming restarts it once the new vote is decided.
    if (age > 8192) word = 0x80;
    else age += 4 * height;
  }
}

// Works on two timed row pairs in turn: the first stores its time in the word, the second is
// compared with it and moves the count by one. Within a frame, 17 source wins in a row from 16
// store 3, and 16 destination wins store 1. A tie counts for the destination.
void FinishAlignmentTiming(ConversionCursors& c, std::uint64_t start) {
  const std::uint32_t t = static_cast<std::uint32_t>(ReadCycleCounter() - start);
  std::uint32_t& word = *c.alignmentVote;
  word &= ~4u;
  if ((word & 2) == 0) {  // the destination-aligning head was just measured
    word = (word & 0xF8u) | 2u | t << 8;
    return;
  }
  const std::uint32_t count = (word >> 3) & 31;
  if (t < word >> 8) {  // aligning the source was faster
    if (count == 0) {
      word = 3;
      *c.alignmentAge = 3;
    } else {
      word = (count - 1) << 3;
    }
  } else if (count == 31) {
    word = 1;
    *c.alignmentAge = 1;
  } else {
    word = (count + 1) << 3;
  }
}

}  // namespace

void FrameDriver(ConversionContext& context, const ConversionTarget& target, const ConversionSource& source,
                 std::uint32_t flags, const ConverterFamily* family) {
  std::uint8_t* const destination = target.destination;
  std::uint32_t x = target.x;
  const std::uint32_t y = target.y;
  const std::ptrdiff_t pitch = target.pitch;
  const std::uint8_t* const planeSet = source.planeSet;
  const std::uint8_t* const alphaPlane = source.alphaPlane;
  std::uint32_t lumaPitch = source.lumaPitch, lumaRows = source.lumaRows;
  const std::uint32_t sourceX = source.x, width = source.width;
  std::uint32_t sourceY = source.y, height = source.height;
  ConversionCursors& c = context.cursors;
  const ScalingMode mode = ConversionScalingMode(flags);
  std::ptrdiff_t rowPitch = pitch;
  if (mode == ScaleAlternateLines) {
    // Only the even rows: the conversion runs as if the picture had half the rows.
    height /= 2;
    sourceY /= 2;
    // Halved rows times doubled pitch keep the plane size that locates the chroma: 720 * 480 and
    // 1440 * 240 are both 345600.
    lumaRows /= 2;
    rowPitch *= 2;
    lumaPitch *= 2;
  }
  // With no rows, lastRow below would fall before sourceY, or wrap at 0 and keep the loop running.
  if (height == 0) return;

  // Start from a 4-byte boundary by moving whole pixels into x.
  const std::uint32_t b = family->bytesPerPixel;
  std::uintptr_t start = reinterpret_cast<std::uintptr_t>(destination);
  // The pixel addressed stays the same, as start drops by the bytes x gains. With 3 bytes per
  // pixel and start & 3 equal to 1, k is 3: start drops by 9 to a multiple of 4. headA relies on
  // this.
  if (b == 2 && (start & 3) == 2) {
    start -= 2;
    x += 1;
  } else if (b == 3 && (start & 3) != 0) {
    const std::uint32_t k = 4 - static_cast<std::uint32_t>(start & 3);
    start -= 3 * k;
    x += k;
  }
  c.destRow0 = reinterpret_cast<std::uint8_t*>(start + static_cast<std::uintptr_t>(b) * x +
                                               static_cast<std::uintptr_t>(pitch * static_cast<std::ptrdiff_t>(y)));
  if (mode == ScaleDoubleHeightSkip || mode == ScaleDoubleSkip) rowPitch *= 2;
  std::ptrdiff_t advance = 0;
  SelectRowRoutines(context, flags, &rowPitch, width, height, family, &advance);
  c.destRow1 = MoveBy(c.destRow0, rowPitch);

  const std::ptrdiff_t lp = lumaPitch;
  const std::size_t first = static_cast<std::size_t>(sourceY) * lumaPitch + sourceX;
  c.lumaRow0 = planeSet + first;
  c.lumaRow1 = MoveBy(c.lumaRow0, lp);
  c.alphaRow0 = alphaPlane ? alphaPlane + first : nullptr;
  c.alphaRow1 = alphaPlane ? MoveBy(c.alphaRow0, lp) : nullptr;
  const std::ptrdiff_t lumaAdvance = lp - static_cast<std::ptrdiff_t>(width);

  const std::uint32_t chromaPitch = lumaPitch / 2;
  const std::uint8_t* plane1 = planeSet + static_cast<std::size_t>(lumaPitch) * lumaRows;
  const std::uint8_t* plane2 = plane1 + static_cast<std::size_t>(chromaPitch) * (lumaRows / 2);
  const std::size_t chromaFirst = static_cast<std::size_t>(sourceY / 2) * chromaPitch + sourceX / 2;
  const bool swapped = (flags & CopyChromaSwapped) != 0;
  c.cr = (swapped ? plane2 : plane1) + chromaFirst;
  c.cb = (swapped ? plane1 : plane2) + chromaFirst;
  // An odd width from an odd column passes one more sample: columns 1 to 3 pass two, columns 0 to
  // 2 only one, as column 3 still needs the second.
  const std::ptrdiff_t chromaAdvance = static_cast<std::ptrdiff_t>(chromaPitch) - width / 2 -
                                       ((width & 1) && (sourceX & 1) ? 1 : 0);

  // Expects the cursors at the end of the converted row. After a pair it continues from the lower
  // row, after a single row from the upper one.
  auto nextRow = [&](bool fromLower) {
    c.lumaRow0 = MoveBy(fromLower ? c.lumaRow1 : c.lumaRow0, lumaAdvance);
    c.lumaRow1 = MoveBy(c.lumaRow0, lp);
    if (alphaPlane) {
      c.alphaRow0 = MoveBy(fromLower ? c.alphaRow1 : c.alphaRow0, lumaAdvance);
      c.alphaRow1 = MoveBy(c.alphaRow0, lp);
    }
    c.cb = MoveBy(c.cb, chromaAdvance);
    c.cr = MoveBy(c.cr, chromaAdvance);
    c.destRow0 = MoveBy(fromLower ? c.destRow1 : c.destRow0, advance);
    c.destRow1 = MoveBy(c.destRow0, rowPitch);
  };

  const std::uint32_t lastRow = sourceY + height - 1;
  std::uint32_t row = sourceY;
  // An odd row is the lower half of its chroma row, so it goes alone: rows 3 to 6 run as 3, then 4
  // with 5, then 6.
  if (sourceY & 1) {
    c.convertRow(context, sourceX, width);
    nextRow(false);
    ++row;
  }

  std::uint32_t headA = (0u - x) & 3;  // pixels until the destination column is a multiple of 4
  if (headA > width) headA = width;
  std::uint32_t headB = sourceX & 1;   // pixels until the source column is even
  if (headB > width) headB = width;
  AgeAlignmentVote(c, height);
  const bool counter = HasCycleCounter();
  // Rounds the 4-pixel units down to whole groups: a groupMask of 15 gives ~3, so 53 pixels after
  // the head make 12 units and a tail of 5.
  const std::uint32_t unitMask = ~(((c.groupMask + 1) / 4) - 1);

  while (row < lastRow) {
    std::uint32_t head = headA;
    bool timing = false;
    std::uint64_t started = 0;
    if (counter) {
      std::uint32_t& word = *c.alignmentVote;
      // Equal heads would time the same work twice, so they cast no vote.
      if (!c.doublingMeasuring && headA != headB && (word & 1) == 0) {
        word |= 4;
        timing = true;
        started = ReadCycleCounter();
      }
      head = (word & 2) ? headB : headA;
    }
    const std::uint32_t column = head > 0 ? c.convertEdge(context, head, sourceX) : sourceX;
    const std::uint32_t units = ((width - head) / 4) & unitMask;
    if (units > 0) ((column & 1) ? c.oddGroups : c.evenGroups)(context, units);
    const std::uint32_t tail = width - head - 4 * units;
    if (tail > 0) c.convertEdge(context, tail, column + 4 * units);
    if (timing) FinishAlignmentTiming(c, started);
    nextRow(true);
    row += 2;
  }
  if (row == lastRow) c.convertRow(context, sourceX, width);
  if (c.vectorPath) ClearVectorState(context);
}

}  // namespace zarn
