/*
 * Writes every converted row pair twice, the second time basePitch bytes further on, for the modes
 * that double the height. SettleDoubling installs wrappers as the selected even and odd group
 * routines, and these call the family's own routines. One method converts twice straight into the
 * destination; the other converts once into scratch lines and copies. A vote word that outlives
 * the call records which was faster, and while it is undecided the wrappers time both methods on
 * real row pairs. EnsureScratchLines has to run first, since its result decides whether buffering
 * is possible.
 */
#include "convert/doubling.h"

#include <cstring>

#include "base/cpu_features.h"
#include "base/memory.h"
#include "convert/colour_tables.h"
#include "convert/conversion_context.h"
#include "convert/cursor_moves.h"

namespace zarn {

namespace {

struct SourceCursors {
  const std::uint8_t* luma0;
  const std::uint8_t* luma1;
  const std::uint8_t* alpha0;
  const std::uint8_t* alpha1;
  const std::uint8_t* cb;
  const std::uint8_t* cr;
};

SourceCursors SaveSource(const ConversionCursors& c) {
  return {c.lumaRow0, c.lumaRow1, c.alphaRow0, c.alphaRow1, c.cb, c.cr};
}

void RestoreSource(ConversionCursors& c, const SourceCursors& s) {
  c.lumaRow0 = s.luma0;
  c.lumaRow1 = s.luma1;
  c.alphaRow0 = s.alpha0;
  c.alphaRow1 = s.alpha1;
  c.cb = s.cb;
  c.cr = s.cr;
}

// Converts the pair straight into the destination, then again one row further down.
void Direct(ConversionContext& context, GroupRoutine groups, std::uint32_t units) {
  ConversionCursors& c = context.cursors;
  const SourceCursors before = SaveSource(c);
  std::uint8_t* d0 = c.destRow0;
  std::uint8_t* d1 = c.destRow1;
  groups(context, units);
  std::uint8_t* e0 = c.destRow0;
  std::uint8_t* e1 = c.destRow1;
  const SourceCursors after = SaveSource(c);
  // The second pass must read the same pixels again, so the source goes back to the start.
  // Afterwards the end positions of the first pass are put back, and the caller sees the cursors
  // advance once.
  RestoreSource(c, before);
  c.destRow0 = MoveBy(d0, c.basePitch);
  c.destRow1 = MoveBy(d1, c.basePitch);
  groups(context, units);
  RestoreSource(c, after);
  c.destRow0 = e0;
  c.destRow1 = e1;
}

// Converts the pair once into the scratch lines and copies each line to its two rows.
void Buffered(ConversionContext& context, GroupRoutine groups, std::uint32_t units) {
  ConversionCursors& c = context.cursors;
  std::uint8_t* d0 = c.destRow0;
  std::uint8_t* d1 = c.destRow1;
  c.destRow0 = c.scratch[0];
  c.destRow1 = c.scratch[1];
  groups(context, units);
  // The byte count comes from how far the routine moved destRow0, and it serves the second line
  // too, so both rows must produce equal lengths. The scratch lines must already be large enough.
  const std::size_t n = static_cast<std::size_t>(c.destRow0 - c.scratch[0]);
  std::memcpy(d0, c.scratch[0], n);
  std::memcpy(MoveBy(d0, c.basePitch), c.scratch[0], n);
  std::memcpy(d1, c.scratch[1], n);
  std::memcpy(MoveBy(d1, c.basePitch), c.scratch[1], n);
  c.destRow0 = d0 + n;
  c.destRow1 = d1 + n;
}

// The wrappers go through familyEven and familyOdd because evenGroups and oddGroups point at the
// wrappers themselves while doubling.
void DirectEven(ConversionContext& context, std::uint32_t units) { Direct(context, context.cursors.familyEven, units); }
void DirectOdd(ConversionContext& context, std::uint32_t units) { Direct(context, context.cursors.familyOdd, units); }
void BufferedEven(ConversionContext& context, std::uint32_t units) {
  Buffered(context, context.cursors.familyEven, units);
}
void BufferedOdd(ConversionContext& context, std::uint32_t units) {
  Buffered(context, context.cursors.familyOdd, units);
}

void InstallDecided(ConversionCursors& c, bool buffered) {
  c.evenGroups = buffered ? &BufferedEven : &DirectEven;
  c.oddGroups = buffered ? &BufferedOdd : &DirectOdd;
}

// DoublingVote word: bit 0 decided, bit 1 method (1 buffered) or, while measuring, the
// phase (1: direct next), bits 2-7 a count starting at 32, bits 8-31 direct's time.
void Measure(ConversionContext& context, GroupRoutine groups, std::uint32_t units) {
  ConversionCursors& c = context.cursors;
  std::uint32_t& word = *c.doublingVote;
  const bool direct = (word & 2) != 0;
  const std::uint64_t start = ReadCycleCounter();
  if (direct) Direct(context, groups, units);
  else Buffered(context, groups, units);
  const std::uint32_t t = static_cast<std::uint32_t>(ReadCycleCounter() - start);
  if (direct) {
    // The time bits are still zero in this phase, so they can simply be merged in. From 0x82, a
    // direct time of 500 gives 500 * 256 + 0x80 = 128128, and the next call measures buffered.
    word = (word & ~2u) | t << 8;
    return;
  }
  const std::uint32_t count = (word >> 2) & 63;
  // Each buffered win lowers the count and anything else, ties included, raises it. Starting from
  // 32, buffered is chosen at a lead of 33 and direct at a lead of 32. A new word with bit 1 set
  // and no time starts the next pair of measurements.
  if (t < word >> 8) {  // buffered faster
    if (count == 0) {
      word = 3;
      InstallDecided(c, true);
      c.doublingMeasuring = false;
    } else {
      word = ((count - 1) << 2) | 2;
    }
  } else {
    if (count == 63) {
      word = 1;
      InstallDecided(c, false);
      c.doublingMeasuring = false;
    } else {
      word = ((count + 1) << 2) | 2;
    }
  }
}

void MeasureEven(ConversionContext& context, std::uint32_t units) {
  Measure(context, context.cursors.familyEven, units);
}
void MeasureOdd(ConversionContext& context, std::uint32_t units) { Measure(context, context.cursors.familyOdd, units); }

}  // namespace

bool EnsureScratchLines(ConversionContext& context, std::uint32_t bytes) {
  ConversionCursors& c = context.cursors;
  // Rounds up to a multiple of 32, so 1000 bytes become 1024.
  const std::uint32_t need = (bytes + 31) & ~31u;
  if (c.scratch[0] && c.scratch[1] && c.scratchSize >= need) return true;
  void* a = Allocate(context.allocator, need);
  void* b = Allocate(context.allocator, need);
  if (!a || !b) {
    // Keep what we had; the direct method needs no scratch.
    Free(a);
    Free(b);
    return false;
  }
  // The old lines are released only once both new ones exist, so a failed allocation leaves the
  // pointers and scratchSize consistent. Their contents are not carried over.
  Free(c.scratch[0]);
  Free(c.scratch[1]);
  c.scratch[0] = static_cast<std::uint8_t*>(a);
  c.scratch[1] = static_cast<std::uint8_t*>(b);
  c.scratchSize = need;
  return true;
}

void SettleDoubling(ConversionContext& context, std::uint32_t height, bool scratchReady) {
  ConversionCursors& c = context.cursors;
  c.doublingMeasuring = false;
  // This test comes before the vote because a stored decision for buffering cannot be followed
  // without scratch lines. The vote word is left as it was.
  if (!scratchReady) {
    InstallDecided(c, false);
    return;
  }
  if (!HasCycleCounter()) {
    InstallDecided(c, true);
    return;
  }
  std::uint32_t& word = *c.doublingVote;
  if ((word & 1) && word <= 8192) {
    // Adding a multiple of 4 ages the decision without touching its two low bits. At height 480
    // each call adds 1920: a word of 3 reaches 9603 after five calls, and the sixth measures
    // again.
    word += 4 * height;
    InstallDecided(c, (word & 2) != 0);
    return;
  }
  // Measuring starts with direct and a count of 32. A word still undecided from an earlier call
  // also lands here, so its count starts over.
  word = 0x82;
  c.evenGroups = &MeasureEven;
  c.oddGroups = &MeasureOdd;
  c.doublingMeasuring = true;
}

}  // namespace zarn
