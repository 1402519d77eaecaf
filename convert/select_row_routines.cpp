/*
 * Points the conversion's cursors at the family's row, group and cell routines and its vote slots,
 * and adapts the caller's pitch and row advance to the scaling mode. The mode sets a base index,
 * which gray and vector use then offset. Height doubling is settled last, since it drops the cell
 * routine.
 */
#include "convert/colour_tables.h"
#include "convert/doubling.h"
#include "convert/drivers.h"
#include "convert/surface_format.h"
#include "convert/vector_forms.h"

namespace zarn {

void SelectRowRoutines(ConversionContext& context, std::uint32_t flags, std::ptrdiff_t* pitch, std::uint32_t width,
                       std::uint32_t height, const ConverterFamily* family, std::ptrdiff_t* destinationAdvance) {
  ConversionCursors& c = context.cursors;
  const std::ptrdiff_t p = *pitch;
  // Keeps the caller's pitch, because the height-doubling modes overwrite *pitch below.
  c.basePitch = p;
  if (flags & CopyChromaSwapped) ExchangeChromaTables(context.tables);
  else RestoreChromaTables(context.tables);

  const bool vector = context.tables.hasVectorUnit && (flags & NoVectorCode) == 0;
  const bool gray = (flags & CopyGrayscale) != 0;
  const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(family->bytesPerPixel) * width;
  bool wideKind = false;
  int rowIndex = RowNormal;
  int doubling = -1;  // 0 ScaleDoubleHeight, 1 ScaleDouble
  switch (ConversionScalingMode(flags)) {
    case ScaleDoubleHeight:
      *pitch = 2 * p;
      *destinationAdvance = 2 * p - rowBytes;
      rowIndex = RowDoubleHeight;
      doubling = 0;
      break;
    case ScaleDoubleWidth:
    case ScaleDoubleSkip:
      *destinationAdvance = p - 2 * rowBytes;
      wideKind = true;
      rowIndex = RowDoubleWidth;
      break;
    // With pitch 4096 and 640 pixels of 4 bytes, the pitch becomes 8192 and the advance 8192 -
    // 5120 = 3072.
    case ScaleDouble:
      *pitch = 2 * p;
      *destinationAdvance = 2 * p - 2 * rowBytes;
      wideKind = true;
      rowIndex = RowDouble;
      doubling = 1;
      break;
    default:
      *destinationAdvance = p - rowBytes;
      break;
  }
  // Relies on each gray row routine directly following its colour one.
  if (gray) ++rowIndex;

  // Entries run in threes (even, odd, gray), so double-width gray sits at offset 3 + 2 = 5 and
  // serves both columns.
  const int base = (vector ? GroupVectorEven : GroupPortableEven) + (wideKind ? 3 : 0);
  const GroupEntry& even = family->groups[gray ? base + 2 : base];
  const GroupEntry& odd = family->groups[gray ? base + 2 : base + 1];
  const int vote = (vector ? 1 : 0) + (gray ? 2 : 0);
  c.vectorPath = vector;
  c.convertRow = family->rows[rowIndex].row;
  c.convertEdge = family->rows[rowIndex].edge;
  c.familyEven = even.convert;
  c.familyOdd = odd.convert;
  c.evenGroups = even.convert;
  c.oddGroups = odd.convert;
  c.cells = vector ? family->vectorCells[(wideKind ? 3 : 0) + (gray ? 2 : 0)] : nullptr;
  FamilyVotes& votes = context.votes[family->index];
  // Each mix of vector, gray and double width has its own slot; all three together give 1 + 2 + 4
  // = 7.
  c.alignmentVote = &votes.alignmentVotes[vote + (wideKind ? 4 : 0)];
  c.alignmentAge = &votes.alignmentAges[vote + (wideKind ? 4 : 0)];
  c.doublingMeasuring = false;
  c.doublingVote = nullptr;
  if (doubling >= 0) {
    const bool ready = EnsureScratchLines(context, static_cast<std::uint32_t>(rowBytes) * (doubling ? 2u : 1u));
    c.doublingVote = &votes.doublingVotes[vote + 4 * doubling];
    SettleDoubling(context, height, ready);
    c.cells = nullptr;  // the pair routines convert one row pair at a time
  }
  // The mask must cover the larger group: log2 sizes 3 and 4 give 15.
  const std::uint32_t log2 = even.log2Size > odd.log2Size ? even.log2Size : odd.log2Size;
  c.groupMask = (1u << log2) - 1;
}

void ClearVectorState(ConversionContext& context) {
  if (const auto empty = context.forms->emptyVectorUnit) empty();
}

}  // namespace zarn
