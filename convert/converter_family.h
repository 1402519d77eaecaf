// The converter families: one constant record of row routines per destination layout,
// the vote words and cursors those routines and the drivers keep in a conversion
// context, and the entries that convert a whole rectangle or only the changed cells.
#pragma once
#include <cstddef>
#include <cstdint>

namespace zarn {

struct ConversionContext;

// Every routine works on the cursors and tables of the context it is given.
// Converts 4 * units pixels of both rows of the current pair.
using GroupRoutine = void (*)(ConversionContext& context, std::uint32_t units);
// Converts count pixels of the upper row.
using RowRoutine = void (*)(ConversionContext& context, std::uint32_t sourceColumn, std::uint32_t count);
// Converts count pixels of both rows one at a time; returns sourceColumn + count.
using EdgeRoutine = std::uint32_t (*)(ConversionContext& context, std::uint32_t count, std::uint32_t sourceColumn);

// How the cursors move from one row pair of a block of cells to the next: the
// destination and luma (and alpha) by two rows, the chroma by one.
struct CellSteps {
  std::ptrdiff_t dest;
  std::ptrdiff_t luma;
  std::ptrdiff_t chroma;
};
// Converts 4 * units pixels of rowPairs row pairs from the cursors' pair down, the
// cursors set for the first pair; an even source column. The cursors are left
// anywhere.
using CellsRoutine = void (*)(ConversionContext& context, std::uint32_t units, std::uint32_t rowPairs,
                              const CellSteps& steps);

// The whole cells of a changed-cell conversion, band by band (16 rows each), and how
// the cursors move over them.
struct CellMapWalk {
  const std::uint8_t* map;   // the first band's map bytes
  std::ptrdiff_t mapStep;    // from one band's map bytes to the next band's
  std::ptrdiff_t alsoBelow;  // not 0: a cell is also marked by the byte this much further on
  std::uint32_t across;      // whole cells in a band
  std::uint32_t bands;       // whole bands
  CellSteps pair;            // from one row pair of a band to the next
  CellSteps band;            // from the first row pair of one band to the next band's
  std::ptrdiff_t destCell;   // destination bytes of one cell's width
};
// Converts every marked cell of the walk, each run of marked cells side by side in a
// band at once; the cursors set at the top left of the first band. The cursors are
// left anywhere.
using CellMapRoutine = void (*)(ConversionContext& context, const CellMapWalk& walk);

struct GroupEntry {
  std::uint32_t log2Size;  // 2 or 3: groups of 4 or 8 pixels
  GroupRoutine convert;
};

struct RowEdgePair {
  RowRoutine row;
  EdgeRoutine edge;
};

// Indices of the group entries.
enum GroupIndex : int {
  GroupPortableEven = 0,
  GroupPortableOdd,
  GroupPortableGray,
  GroupPortableWideEven,
  GroupPortableWideOdd,
  GroupPortableWideGray,
  GroupVectorEven,
  GroupVectorOdd,
  GroupVectorGray,
  GroupVectorWideEven,
  GroupVectorWideOdd,
  GroupVectorWideGray,
};

// Indices of the row and edge pairs.
enum RowIndex : int {
  RowNormal = 0,
  RowNormalGray,
  RowDoubleWidth,
  RowDoubleWidthGray,
  RowDoubleHeight,
  RowDoubleHeightGray,
  RowDouble,
  RowDoubleGray,
};

// The families, in the order of FamilyIndex.
enum FamilyIndex : int {
  Family32 = 0,
  Family32Reversed,
  Family32Alpha,
  Family32ReversedAlpha,
  Family24,
  Family24Reversed,
  Family16,
  FamilyArgb4444,
  FamilyArgb1555,
  FamilyYuy2,
  FamilyUyvy,
  FamilyCount,
};

struct ConverterFamily {
  std::uint32_t index;  // the family's FamilyIndex
  std::uint32_t bytesPerPixel;
  GroupEntry groups[12];
  RowEdgePair rows[8];
  // The vector even-column group routines (normal, -, gray, wide, -, wide gray) over
  // every marked cell at once; null where there is no vector code.
  CellMapRoutine vectorCells[6];
};

// The tuning words of one family, kept in the conversion context. Index = path (0
// portable, 1 vector) + 2 * gray + 4 * kind, where the kind is double width
// (alignment) or ScaleDouble rather than ScaleDoubleHeight (doubling).
struct FamilyVotes {
  std::uint32_t doublingVotes[8];
  std::uint32_t alignmentVotes[8];
  // The age of a decided alignment vote, kept apart from its word.
  std::uint32_t alignmentAges[8];
};

// The family records, in FamilyIndex order.
extern const ConverterFamily converterFamilies[FamilyCount];

// The cursors the row routines move over the source planes and the destination.
struct ConversionCursors {
  std::uint8_t* destRow0;
  std::uint8_t* destRow1;
  const std::uint8_t* lumaRow0;
  const std::uint8_t* lumaRow1;
  const std::uint8_t* alphaRow0;
  const std::uint8_t* alphaRow1;
  const std::uint8_t* cb;  // chroma plane 2
  const std::uint8_t* cr;  // chroma plane 1
  std::ptrdiff_t basePitch;  // the pitch before the row-doubling modes double it

  // Selected by SelectRowRoutines.
  RowRoutine convertRow;
  EdgeRoutine convertEdge;
  GroupRoutine evenGroups;     // what the drivers call (the pair routines when doubling)
  GroupRoutine oddGroups;
  GroupRoutine familyEven;     // the family's own group routines of the chosen kind
  GroupRoutine familyOdd;
  CellMapRoutine cells;        // the family's cell routine when no doubling wraps the groups, else null
  std::uint32_t groupMask;     // group size - 1
  std::uint32_t* alignmentVote;
  std::uint32_t* alignmentAge;
  std::uint32_t* doublingVote;
  bool vectorPath;
  bool doublingMeasuring;      // alignment timings wait while a doubling vote measures

  // Two scratch lines for the buffered doubling method; they only grow.
  std::uint8_t* scratch[2];
  std::uint32_t scratchSize;
};

// Where a conversion writes: the destination as the caller gives it, the pixel column
// and row there of the picture's top-left corner, and the bytes from one row to the next.
struct ConversionTarget {
  std::uint8_t* destination;
  std::uint32_t x, y;
  std::ptrdiff_t pitch;
};

// What a conversion reads: a plane set of lumaPitch x lumaRows luma (convert_picture.h)
// with its alpha plane, and the rectangle of it to convert. alphaPlane is null for
// families without alpha (and may be for any family: alpha is only read by the alpha
// families).
struct ConversionSource {
  const std::uint8_t* planeSet;
  std::uint32_t lumaPitch, lumaRows;
  const std::uint8_t* alphaPlane;
  std::uint32_t x, y, width, height;
};

// Entries of an RGB or packed 4:2:2 family. The changed blocks' source is the whole
// picture (x and y 0); changedMap has mapStride bytes a row of 16x16 cells.
using ConvertFrameRoutine = void (*)(ConversionContext& context, const ConversionTarget& target,
                                     const ConversionSource& source, std::uint32_t flags);
using ConvertChangedBlocksRoutine = void (*)(ConversionContext& context, const ConversionTarget& target,
                                             const ConversionSource& source, const std::uint8_t* changedMap,
                                             std::uint32_t mapStride, std::uint32_t flags);

struct FamilyEntries {
  ConvertFrameRoutine convertFrame;
  ConvertChangedBlocksRoutine convertChangedBlocks;
};

// ConvertFrame and ConvertChangedBlocks of each family, in FamilyIndex order.
extern const FamilyEntries familyEntries[FamilyCount];

// The planar converter: copies the luma rectangle and the two chroma rectangles into a
// Y, V, U destination of destinationRows rows. No scaling, no vector code.
void ConvertFrameYv12(const ConversionTarget& target, std::uint32_t destinationRows, const ConversionSource& source,
                      std::uint32_t flags);

}  // namespace zarn
