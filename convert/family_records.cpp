// The eleven family records: portable routines from portable_routines.h, vector group
// routines that run each group through the widest vector form available.
#include "convert/cell_runs.h"
#include "convert/conversion_context.h"
#include "convert/cursor_moves.h"
#include "convert/portable_routines.h"
#include "convert/vector_forms.h"
#include "convert/vector_kernels_table.h"

namespace zarn {

using portable::Kind;
using portable::Mode;

namespace {

constexpr int FamilyOf(Kind k) { return static_cast<int>(k); }

// Gray does not depend on the channel order: the reversed families share the gray
// routines of their straight twins.
constexpr Kind GrayKind(Kind k) {
  switch (k) {
    case Kind::X32R: return Kind::X32;
    case Kind::A32R: return Kind::A32;
    case Kind::B24R: return Kind::B24;
    default: return k;
  }
}

#if defined(ZARN_X86_FORMS) || defined(ZARN_WASM_FORMS)
constexpr bool kVectorBuilt = true;
#else
constexpr bool kVectorBuilt = false;
#endif

// Runs 4 * units pixels through the vector forms, widest first; each form takes the
// whole steps it can. What is left below the 64-bit form's step (packed gray groups of
// four) moves bytes only, so the portable routine gives the same result.
template <Kind K, int kVariant>
void VectorGroups(ConversionContext& context, std::uint32_t units) {
  const VectorFormRoutines& forms = *context.forms;
  std::uint32_t pixels = 4 * units;
  for (int f = VectorFormCount - 1; f >= 0 && pixels; --f) {
    const VectorKernelTable* t = forms.forms[f];
    if (!t) continue;
    const std::uint32_t step = portable::Packed(K) ? t->packedStep : t->rgbStep;
    const std::uint32_t n = pixels & ~(step - 1);  // steps are powers of two
    if (n) {
      t->kernels[FamilyOf(K)][kVariant](context, n);
      pixels -= n;
    }
  }
  if (pixels) {
    constexpr Mode m = kVariant >= 3 ? Mode::DoubleWidth : Mode::Normal;
    constexpr bool gray = kVariant == 2 || kVariant == 5;
    portable::Groups<K, m, gray, (kVariant == 1 || kVariant == 4) ? 1u : 0u>(context, pixels / 4);
  }
}

// VectorGroups over every row pair of a block of cells: each form takes the whole steps
// it can of every row pair, widest first, the set-up done once for the block.
template <Kind K, int kVariant>
void VectorCells(ConversionContext& context, std::uint32_t units, std::uint32_t rowPairs, const CellSteps& steps) {
  constexpr std::ptrdiff_t destBytes = BytesOf(K) * (kVariant >= 3 ? 2 : 1);
  const VectorFormRoutines& forms = *context.forms;
  ConversionCursors& c = context.cursors;
  const ConversionCursors top = c;
  const std::uint32_t pixels = 4 * units;
  std::uint32_t done = 0;
  // The cursors of row pair k, done pixels to the right (an even count).
  auto placeAt = [&](std::uint32_t k) {
    const std::ptrdiff_t d = static_cast<std::ptrdiff_t>(done);
    const auto down = static_cast<std::ptrdiff_t>(k);
    c.destRow0 = MoveBy(top.destRow0, d * destBytes + down * steps.dest);
    c.destRow1 = MoveBy(top.destRow1, d * destBytes + down * steps.dest);
    c.lumaRow0 = MoveBy(top.lumaRow0, d + down * steps.luma);
    c.lumaRow1 = MoveBy(top.lumaRow1, d + down * steps.luma);
    c.alphaRow0 = MoveBy(top.alphaRow0, d + down * steps.luma);
    c.alphaRow1 = MoveBy(top.alphaRow1, d + down * steps.luma);
    c.cb = MoveBy(top.cb, d / 2 + down * steps.chroma);
    c.cr = MoveBy(top.cr, d / 2 + down * steps.chroma);
  };
  for (int f = VectorFormCount - 1; f >= 0 && done < pixels; --f) {
    const VectorKernelTable* t = forms.forms[f];
    if (!t) continue;
    const std::uint32_t step = portable::Packed(K) ? t->packedStep : t->rgbStep;
    const std::uint32_t n = (pixels - done) & ~(step - 1);
    if (n) {
      placeAt(0);
      t->cells[FamilyOf(K)][kVariant](context, n, rowPairs, steps);
      done += n;
    }
  }
  if (done < pixels) {
    constexpr Mode m = kVariant >= 3 ? Mode::DoubleWidth : Mode::Normal;
    constexpr bool gray = kVariant == 2 || kVariant == 5;
    for (std::uint32_t k = 0; k < rowPairs; ++k) {
      placeAt(k);
      portable::Groups<K, m, gray, 0>(context, (pixels - done) / 4);
    }
  }
}

// Every marked cell of a changed-cell conversion: in one call to the widest form's map
// kernel where that form converts a cell alone, else run by run through VectorCells.
template <Kind K, int kVariant>
void VectorCellMap(ConversionContext& context, const CellMapWalk& walk) {
  const VectorFormRoutines& forms = *context.forms;
  for (int f = VectorFormCount - 1; f >= 0; --f) {
    if (const VectorKernelTable* t = forms.forms[f]) {
      if (const CellMapRoutine map = t->maps[FamilyOf(K)][kVariant]) return map(context, walk);
      break;
    }
  }
  ConversionCursors& c = context.cursors;
  const ConversionCursors origin = c;
  ForEachCellRun(walk, [&](std::uint32_t band, std::uint32_t first, std::uint32_t count) {
    const std::ptrdiff_t down = static_cast<std::ptrdiff_t>(band), across = static_cast<std::ptrdiff_t>(first);
    const std::ptrdiff_t dest = down * walk.band.dest + across * walk.destCell;
    const std::ptrdiff_t luma = down * walk.band.luma + 16 * across;
    const std::ptrdiff_t chroma = down * walk.band.chroma + 8 * across;
    c.destRow0 = MoveBy(origin.destRow0, dest);
    c.destRow1 = MoveBy(origin.destRow1, dest);
    c.lumaRow0 = MoveBy(origin.lumaRow0, luma);
    c.lumaRow1 = MoveBy(origin.lumaRow1, luma);
    c.alphaRow0 = MoveBy(origin.alphaRow0, luma);
    c.alphaRow1 = MoveBy(origin.alphaRow1, luma);
    c.cb = MoveBy(origin.cb, chroma);
    c.cr = MoveBy(origin.cr, chroma);
    VectorCells<K, kVariant>(context, 4 * count, 8, walk.pair);
  });
}

template <Kind K>
constexpr ConverterFamily MakeRecord() {
  using namespace portable;
  constexpr Kind G = GrayKind(K);
  ConverterFamily f{};
  f.index = static_cast<std::uint32_t>(FamilyOf(K));
  f.bytesPerPixel = BytesOf(K);
  f.groups[GroupPortableEven] = {2, &Groups<K, Mode::Normal, false, 0>};
  f.groups[GroupPortableOdd] = {2, &Groups<K, Mode::Normal, false, 1>};
  f.groups[GroupPortableGray] = {2, &Groups<G, Mode::Normal, true, 0>};
  f.groups[GroupPortableWideEven] = {2, &Groups<K, Mode::DoubleWidth, false, 0>};
  f.groups[GroupPortableWideOdd] = {2, &Groups<K, Mode::DoubleWidth, false, 1>};
  f.groups[GroupPortableWideGray] = {2, &Groups<G, Mode::DoubleWidth, true, 0>};
  if constexpr (!kVectorBuilt) {
    for (int i = 0; i < 6; ++i) f.groups[GroupVectorEven + i] = f.groups[i];
  } else if constexpr (Packed(K)) {
    f.vectorCells[0] = &VectorCellMap<K, 0>;
    f.vectorCells[2] = &VectorCellMap<K, 2>;
    f.vectorCells[3] = &VectorCellMap<K, 3>;
    f.vectorCells[5] = &VectorCellMap<K, 5>;
    // One routine serves both parities: the packed entries make the column even.
    f.groups[GroupVectorEven] = {3, &VectorGroups<K, 0>};
    f.groups[GroupVectorOdd] = {3, &VectorGroups<K, 0>};
    f.groups[GroupVectorGray] = {2, &VectorGroups<K, 2>};
    f.groups[GroupVectorWideEven] = {3, &VectorGroups<K, 3>};
    f.groups[GroupVectorWideOdd] = {3, &VectorGroups<K, 3>};
    f.groups[GroupVectorWideGray] = {2, &VectorGroups<K, 5>};
  } else {
    f.vectorCells[0] = &VectorCellMap<K, 0>;
    f.vectorCells[2] = &VectorCellMap<G, 2>;
    f.vectorCells[3] = &VectorCellMap<K, 3>;
    f.vectorCells[5] = &VectorCellMap<G, 5>;
    f.groups[GroupVectorEven] = {2, &VectorGroups<K, 0>};
    f.groups[GroupVectorOdd] = {2, &VectorGroups<K, 1>};
    f.groups[GroupVectorGray] = {3, &VectorGroups<G, 2>};
    f.groups[GroupVectorWideEven] = {2, &VectorGroups<K, 3>};
    f.groups[GroupVectorWideOdd] = {2, &VectorGroups<K, 4>};
    f.groups[GroupVectorWideGray] = {3, &VectorGroups<G, 5>};
  }
  f.rows[RowNormal] = {&Row<K, Mode::Normal, false>, &Edge<K, Mode::Normal, false>};
  f.rows[RowNormalGray] = {&Row<G, Mode::Normal, true>, &Edge<G, Mode::Normal, true>};
  f.rows[RowDoubleWidth] = {&Row<K, Mode::DoubleWidth, false>, &Edge<K, Mode::DoubleWidth, false>};
  f.rows[RowDoubleWidthGray] = {&Row<G, Mode::DoubleWidth, true>, &Edge<G, Mode::DoubleWidth, true>};
  f.rows[RowDoubleHeight] = {&Row<K, Mode::DoubleHeight, false>, &Edge<K, Mode::DoubleHeight, false>};
  f.rows[RowDoubleHeightGray] = {&Row<G, Mode::DoubleHeight, true>, &Edge<G, Mode::DoubleHeight, true>};
  f.rows[RowDouble] = {&Row<K, Mode::Double, false>, &Edge<K, Mode::Double, false>};
  f.rows[RowDoubleGray] = {&Row<G, Mode::Double, true>, &Edge<G, Mode::Double, true>};
  return f;
}

}  // namespace

const ConverterFamily converterFamilies[FamilyCount] = {
    MakeRecord<Kind::X32>(),   MakeRecord<Kind::X32R>(), MakeRecord<Kind::A32>(),  MakeRecord<Kind::A32R>(),
    MakeRecord<Kind::B24>(),   MakeRecord<Kind::B24R>(), MakeRecord<Kind::W16>(),  MakeRecord<Kind::W4444>(),
    MakeRecord<Kind::W1555>(), MakeRecord<Kind::Yuy2>(), MakeRecord<Kind::Uyvy>(),
};

}  // namespace zarn
