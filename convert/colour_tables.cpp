/*
 * Fills the lookup tables that turn luma and chroma samples into RGB pixels. One set depends only
 * on the sample values and is built once; a second set packs channels for a 16-bit pixel layout
 * and is rebuilt when the format changes. The second is derived from the first, so the shared set
 * has to exist before it. The chroma tables can also be exchanged in place, so that Cb and Cr
 * trade roles, and are later put back from saved copies.
 */
#include "convert/colour_tables.h"

#include <cstring>

#include "base/cpu_features.h"
#include "convert/conversion_context.h"
#include "convert/vector_forms.h"

namespace zarn {

namespace {

// Integer division rounding toward zero, as the tables are defined.
int Trunc(int numerator) { return numerator / 32768; }

// Repeats a value in both halves of a word. Narrowing to 16 bits first keeps a negative value's
// sign bits out of the upper half: -2 gives 0xFFFEFFFE.
std::uint32_t Paired(int v) {
  const std::uint32_t half = static_cast<std::uint16_t>(v);
  return half | half << 16;
}

// The multipliers of BuildShared, in units of 1/32768, so the two must change together. Those for
// blue and red exceed a signed 16-bit word and are split into a whole part and a rest.
VectorChromaCoefficients StraightCoefficients() {
  // 66101 = 2 * 32768 + 565, 52299 = 32768 + 19531.
  return {2, 565, 12837, 26639, 1, 19531};
}

void BuildShared(ColourTables& t) {
  for (int i = 0; i < 256; ++i) {
    int y = i - 16;
    if (y < 0) y = 0;
    if (y > 219) y = 219;
    // Luma 16 to 235 is stretched by 38154 / 32768, about 255 / 219. Truncation makes the top
    // value 254, whereas grayLevel below reaches 255.
    t.lumaScale[i] = static_cast<std::int16_t>(y * 38154 / 32768);
    // Trunc matters for negative values: Cb 127 gives -66101 / 32768, which becomes -2, where a
    // right shift would give -3.
    t.blueFromCb[i] = static_cast<std::int16_t>(Trunc(66101 * (i - 128)));
    t.greenFromCb[i] = static_cast<std::int16_t>(Trunc(12837 * (128 - i)));
    t.greenFromCr[i] = static_cast<std::int16_t>(Trunc(26639 * (128 - i)));
    t.redFromCr[i] = static_cast<std::int16_t>(Trunc(52299 * (i - 128)));
    t.blueFromCbPaired[i] = Paired(t.blueFromCb[i]);
    t.greenFromCbPaired[i] = Paired(t.greenFromCb[i]);
    t.greenFromCrPaired[i] = Paired(t.greenFromCr[i]);
    t.redFromCrPaired[i] = Paired(t.redFromCr[i]);
    if (i <= 16) t.grayLevel[i] = 0;
    else if (i >= 235) t.grayLevel[i] = 255;
    else t.grayLevel[i] = static_cast<std::uint8_t>(255 * (i - 16) / 219);
  }
  // Entry s stands for the value s + ClampLow, so a sum of luma and chroma parts must have
  // ClampLow subtracted before it is used as an index.
  for (int s = 0; s < ClampRange; ++s) {
    const int v = s + ClampLow;
    t.clamp[s] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
  // Copied while the tables are still straight; RestoreChromaTables relies on this order of the
  // four slots.
  std::memcpy(t.savedChroma[0], t.blueFromCb, sizeof t.blueFromCb);
  std::memcpy(t.savedChroma[1], t.greenFromCb, sizeof t.greenFromCb);
  std::memcpy(t.savedChroma[2], t.greenFromCr, sizeof t.greenFromCr);
  std::memcpy(t.savedChroma[3], t.redFromCr, sizeof t.redFromCr);
  std::memcpy(t.savedPaired[0], t.blueFromCbPaired, sizeof t.blueFromCbPaired);
  std::memcpy(t.savedPaired[1], t.greenFromCbPaired, sizeof t.greenFromCbPaired);
  std::memcpy(t.savedPaired[2], t.greenFromCrPaired, sizeof t.greenFromCrPaired);
  std::memcpy(t.savedPaired[3], t.redFromCrPaired, sizeof t.redFromCrPaired);
  t.vectorChroma = StraightCoefficients();
  t.exchanged = false;
  t.built = true;
}

struct ChannelPlacement {
  std::uint8_t redBits, redShift, greenBits, greenShift, blueBits, blueShift;
  std::int16_t grayMultiplier, grayBias, lowBits;
};

// lowBits marks where a grey level of the narrowest channel's width must start in each channel. In
// format 10 that is five bits at 0, 6 and 11, so 31 * 0x0841 = 0xFFDF fills the top five bits of
// all three. Other formats get zeros, which leaves their 16-bit tables empty.
ChannelPlacement PlacementFor(std::uint32_t format) {
  switch (format) {
    case 7: return {4, 8, 4, 4, 4, 0, 4769, 0x7FF0, 0x0111};
    case 8:
    case 9: return {5, 10, 5, 5, 5, 0, 9538, 0x7FE0, 0x0421};
    case 10: return {5, 11, 6, 5, 5, 0, 9538, 0x7FE0, 0x0841};
    case 11: return {5, 11, 5, 6, 6, 0, 9538, 0x7FE0, 0x0842};
    case 12: return {4, 12, 6, 6, 6, 0, 4769, 0x7FF0, 0x1104};
    default: return {};
  }
}

// A channel of n bits at shift s takes (c >> (8 - n)) << s; n = 0 gives nothing.
std::uint32_t Place(std::uint32_t c, std::uint8_t bits, std::uint8_t shift) {
  if (bits == 0) return 0;
  return (c >> (8 - bits)) << shift;
}

void BuildForFormat(ColourTables& t, std::uint32_t format) {
  const ChannelPlacement p = PlacementFor(format);
  t.builtFormat = format;
  ++t.formatBuilds;
  t.redBits = p.redBits;
  t.redShift = p.redShift;
  t.greenBits = p.greenBits;
  t.greenShift = p.greenShift;
  t.blueBits = p.blueBits;
  t.blueShift = p.blueShift;
  t.vectorGrayMultiplier = p.grayMultiplier;
  t.vectorGrayBias = p.grayBias;
  t.vectorLowBits = p.lowBits;
  // These tables share the index of clamp, so one lookup both clamps and places a channel. The
  // doubled forms hold two equal pixels: 0xF800 becomes 0xF800F800.
  for (int s = 0; s < ClampRange; ++s) {
    const std::uint32_t c = t.clamp[s];
    t.red16[s] = static_cast<std::uint16_t>(Place(c, p.redBits, p.redShift));
    t.green16[s] = static_cast<std::uint16_t>(Place(c, p.greenBits, p.greenShift));
    t.blue16[s] = static_cast<std::uint16_t>(Place(c, p.blueBits, p.blueShift));
    t.red16Doubled[s] = t.red16[s] * 0x10001u;
    t.green16Doubled[s] = t.green16[s] * 0x10001u;
    t.blue16Doubled[s] = t.blue16[s] * 0x10001u;
  }
  for (int i = 0; i < 256; ++i) {
    const std::uint32_t m = t.grayLevel[i];
    t.gray32[i] = m * 0x010101u;
    t.gray16[i] = static_cast<std::uint16_t>(Place(m, p.redBits, p.redShift) | Place(m, p.greenBits, p.greenShift) |
                                             Place(m, p.blueBits, p.blueShift));
    t.gray16Doubled[i] = t.gray16[i] * 0x10001u;
    // The top four bits of alpha move to bits 12 to 15, which format 7 leaves free: 0xAB gives
    // 0xA000.
    t.alphaNibble[i] = static_cast<std::uint16_t>((i & 0xF0) << 8);
  }
}

}  // namespace

void PrepareColourTables(ConversionContext& context, std::uint32_t format) {
  ColourTables& t = context.tables;
  ProbeCycleCounter();
  if (!t.built) BuildShared(t);
  // Set on each call, before the early return, so they are filled in even when the format has not
  // changed.
  t.hasVectorUnit = ProbeVectorUnit();
  context.forms = &ConvertVectorRoutines();
  if (format == t.builtFormat) return;
  BuildForFormat(t, format);
}

// Afterwards a lookup in blueFromCb yields the red part and the reverse, and the two green tables
// trade places too. A second swap would undo the first, so the flag makes repeated calls harmless.
// A format rebuild does not touch these tables, and the exchange outlasts it.
void ExchangeChromaTables(ColourTables& t) {
  if (t.exchanged) return;
  for (int i = 0; i < 256; ++i) {
    std::int16_t s = t.blueFromCb[i];
    t.blueFromCb[i] = t.redFromCr[i];
    t.redFromCr[i] = s;
    s = t.greenFromCb[i];
    t.greenFromCb[i] = t.greenFromCr[i];
    t.greenFromCr[i] = s;
    std::uint32_t w = t.blueFromCbPaired[i];
    t.blueFromCbPaired[i] = t.redFromCrPaired[i];
    t.redFromCrPaired[i] = w;
    w = t.greenFromCbPaired[i];
    t.greenFromCbPaired[i] = t.greenFromCrPaired[i];
    t.greenFromCrPaired[i] = w;
  }
  const VectorChromaCoefficients c = StraightCoefficients();
  // The vector multipliers must follow the tables, or the two ways of converting would disagree on
  // colour.
  t.vectorChroma = {c.redWhole, c.redPart, c.greenCr, c.greenCb, c.blueWhole, c.bluePart};
  t.exchanged = true;
}

// Does nothing unless an exchange is in force; otherwise the tables, their paired forms and the
// vector multipliers all go back together.
void RestoreChromaTables(ColourTables& t) {
  if (!t.exchanged) return;
  std::memcpy(t.blueFromCb, t.savedChroma[0], sizeof t.blueFromCb);
  std::memcpy(t.greenFromCb, t.savedChroma[1], sizeof t.greenFromCb);
  std::memcpy(t.greenFromCr, t.savedChroma[2], sizeof t.greenFromCr);
  std::memcpy(t.redFromCr, t.savedChroma[3], sizeof t.redFromCr);
  std::memcpy(t.blueFromCbPaired, t.savedPaired[0], sizeof t.blueFromCbPaired);
  std::memcpy(t.greenFromCbPaired, t.savedPaired[1], sizeof t.greenFromCbPaired);
  std::memcpy(t.greenFromCrPaired, t.savedPaired[2], sizeof t.greenFromCrPaired);
  std::memcpy(t.redFromCrPaired, t.savedPaired[3], sizeof t.redFromCrPaired);
  t.vectorChroma = StraightCoefficients();
  t.exchanged = false;
}

bool HasCycleCounter() { return ProbeCycleCounter(); }

}  // namespace zarn
