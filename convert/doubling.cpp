#include "convert/doubling.h"

#include <cstring>

#include "convert/colour_tables.h"
#include "convert/converter_family.h"
#include "base/cpu_features.h"
#include "convert/cursor_moves.h"
#include "base/memory.h"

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
void Direct(GroupRoutine groups, std::uint32_t units) {
  ConversionCursors& c = conversionCursors;
  const SourceCursors before = SaveSource(c);
  std::uint8_t* d0 = c.destRow0;
  std::uint8_t* d1 = c.destRow1;
  groups(units);
  std::uint8_t* e0 = c.destRow0;
  std::uint8_t* e1 = c.destRow1;
  const SourceCursors after = SaveSource(c);
  RestoreSource(c, before);
  c.destRow0 = MoveBy(d0, c.basePitch);
  c.destRow1 = MoveBy(d1, c.basePitch);
  groups(units);
  RestoreSource(c, after);
  c.destRow0 = e0;
  c.destRow1 = e1;
}

// Converts the pair once into the scratch lines and copies each line to its two rows.
void Buffered(GroupRoutine groups, std::uint32_t units) {
  ConversionCursors& c = conversionCursors;
  std::uint8_t* d0 = c.destRow0;
  std::uint8_t* d1 = c.destRow1;
  c.destRow0 = c.scratch[0];
  c.destRow1 = c.scratch[1];
  groups(units);
  const std::size_t n = static_cast<std::size_t>(c.destRow0 - c.scratch[0]);
  std::memcpy(d0, c.scratch[0], n);
  std::memcpy(MoveBy(d0, c.basePitch), c.scratch[0], n);
  std::memcpy(d1, c.scratch[1], n);
  std::memcpy(MoveBy(d1, c.basePitch), c.scratch[1], n);
  c.destRow0 = d0 + n;
  c.destRow1 = d1 + n;
}

void DirectEven(std::uint32_t units) { Direct(conversionCursors.familyEven, units); }
void DirectOdd(std::uint32_t units) { Direct(conversionCursors.familyOdd, units); }
void BufferedEven(std::uint32_t units) { Buffered(conversionCursors.familyEven, units); }
void BufferedOdd(std::uint32_t units) { Buffered(conversionCursors.familyOdd, units); }

void InstallDecided(bool buffered) {
  ConversionCursors& c = conversionCursors;
  c.evenGroups = buffered ? &BufferedEven : &DirectEven;
  c.oddGroups = buffered ? &BufferedOdd : &DirectOdd;
}

// DoublingVote word: bit 0 decided, bit 1 method (1 buffered) or, while measuring, the
// phase (1: direct next), bits 2-7 a count starting at 32, bits 8-31 direct's time.
void Measure(GroupRoutine groups, std::uint32_t units) {
  ConversionCursors& c = conversionCursors;
  std::uint32_t& word = *c.doublingVote;
  const bool direct = (word & 2) != 0;
  const std::uint64_t start = ReadCycleCounter();
  if (direct) Direct(groups, units);
  else Buffered(groups, units);
  const std::uint32_t t = static_cast<std::uint32_t>(ReadCycleCounter() - start);
  if (direct) {
    word = (word & ~2u) | t << 8;
    return;
  }
  const std::uint32_t count = (word >> 2) & 63;
  if (t < word >> 8) {  // buffered faster
    if (count == 0) {
      word = 3;
      InstallDecided(true);
      c.doublingMeasuring = false;
    } else {
      word = ((count - 1) << 2) | 2;
    }
  } else {
    if (count == 63) {
      word = 1;
      InstallDecided(false);
      c.doublingMeasuring = false;
    } else {
      word = ((count + 1) << 2) | 2;
    }
  }
}

void MeasureEven(std::uint32_t units) { Measure(conversionCursors.familyEven, units); }
void MeasureOdd(std::uint32_t units) { Measure(conversionCursors.familyOdd, units); }

}  // namespace

bool EnsureScratchLines(std::uint32_t bytes) {
  ConversionCursors& c = conversionCursors;
  const std::uint32_t need = (bytes + 31) & ~31u;
  if (c.scratch[0] && c.scratch[1] && c.scratchSize >= need) return true;
  void* a = Allocate(need);
  void* b = Allocate(need);
  if (!a || !b) {
    // Keep what we had; the direct method needs no scratch.
    Free(a);
    Free(b);
    return false;
  }
  Free(c.scratch[0]);
  Free(c.scratch[1]);
  c.scratch[0] = static_cast<std::uint8_t*>(a);
  c.scratch[1] = static_cast<std::uint8_t*>(b);
  c.scratchSize = need;
  return true;
}

void SettleDoubling(std::uint32_t height, bool scratchReady) {
  ConversionCursors& c = conversionCursors;
  c.doublingMeasuring = false;
  if (!scratchReady) {
    InstallDecided(false);
    return;
  }
  if (!HasCycleCounter()) {
    InstallDecided(true);
    return;
  }
  std::uint32_t& word = *c.doublingVote;
  if ((word & 1) && word <= 8192) {
    word += 4 * height;
    InstallDecided((word & 2) != 0);
    return;
  }
  word = 0x82;
  c.evenGroups = &MeasureEven;
  c.oddGroups = &MeasureOdd;
  c.doublingMeasuring = true;
}

}  // namespace zarn
