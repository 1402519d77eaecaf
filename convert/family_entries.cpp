// ConvertFrame and ConvertChangedBlocks of each family.
#include <cstdint>

#include "convert/converter_family.h"
#include "convert/drivers.h"

namespace zarn {

namespace {

constexpr bool UsesAlpha(int f) {
  return f == Family32Alpha || f == Family32ReversedAlpha || f == FamilyArgb4444 || f == FamilyArgb1555;
}
constexpr bool PackedFamily(int f) { return f == FamilyYuy2 || f == FamilyUyvy; }

// Fits the rectangle to what the family can convert, then runs the frame driver with that family's
// record. Only the packed families, at two bytes a pixel, have their columns adjusted.
template <int F>
void Frame(ConversionContext& context, const ConversionTarget& target, const ConversionSource& source,
           std::uint32_t flags) {
  std::uint8_t* destination = target.destination;
  std::uint32_t x = target.x;
  std::uint32_t sourceX = source.x, width = source.width;
  if constexpr (PackedFamily(F)) {
    // Pixel pairs must start on an even destination column and an even source column,
    // and the width must be even: the picture may land one column to the right.
    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(destination);
    // Moving the address back one pixel and x forward one names the same place, but lets the
    // parity of x alone show the alignment.
    if ((at & 3) == 2) {
      at -= 2;
      x += 1;
      destination = reinterpret_cast<std::uint8_t*>(at);
    }
    // Must come before the decrements below, which would wrap a width of 0.
    if (width == 0) return;
    if (x & 1) {
      x += 1;
      width -= 1;
      // When both columns are odd they step together and the picture stays in place. With x 1,
      // source column 0 and width 10, column 0 lands at x 2 and the width ends as 8.
      if (sourceX & 1) sourceX += 1;
    } else if (sourceX & 1) {
      // Here the picture shifts left instead: with x 0 and source column 3, column 4 lands at x 0.
      sourceX += 1;
      width -= 1;
    }
    width &= ~1u;
    if (width == 0) return;
  }
  const ConversionSource moved{source.planeSet, source.lumaPitch, source.lumaRows,
                               UsesAlpha(F) ? source.alphaPlane : nullptr, sourceX, source.y, width, source.height};
  FrameDriver(context, {destination, x, target.y, target.pitch}, moved, flags, &converterFamilies[F]);
}

template <int F>
void Blocks(ConversionContext& context, const ConversionTarget& target, const ConversionSource& source,
            const std::uint8_t* changedMap, std::uint32_t mapStride, std::uint32_t flags) {
  ConversionSource own = source;
  if (!UsesAlpha(F)) own.alphaPlane = nullptr;
  BlockDriver(context, target, own, changedMap, mapStride, flags, &converterFamilies[F]);
}

template <int F>
constexpr FamilyEntries EntriesOf() {
  return {&Frame<F>, &Blocks<F>};
}

}  // namespace

// Callers index this table by FamilyIndex, so an entry out of order would convert with another
// family's record.
const FamilyEntries familyEntries[FamilyCount] = {
    EntriesOf<Family32>(),       EntriesOf<Family32Reversed>(), EntriesOf<Family32Alpha>(),
    EntriesOf<Family32ReversedAlpha>(), EntriesOf<Family24>(),  EntriesOf<Family24Reversed>(),
    EntriesOf<Family16>(),       EntriesOf<FamilyArgb4444>(),   EntriesOf<FamilyArgb1555>(),
    EntriesOf<FamilyYuy2>(),     EntriesOf<FamilyUyvy>(),
};

}  // namespace zarn
