// The integer colour model shared by every RGB destination: lookup tables from luma
// and chroma samples to red, green and blue, the clamp, the gray levels, the per-format
// placement of the 16-bit channels, and the exchange of the chroma tables for movies
// whose chroma planes are stored the other way round.
#pragma once
#include <cstdint>

namespace zarn {

// Sums of a scaled luma and a chroma contribution run from -258 to 510.
inline constexpr int ClampLow = -258;
inline constexpr int ClampRange = 769;

// The wider vector forms compute the chroma contributions instead of looking them up:
// trunc(K x / 32768) = q x + trunc(r x / 32768) with K = 32768 q + r (see vector_kernels.h).
// One set per table as it currently stands (the exchange swaps them with the tables).
struct VectorChromaCoefficients {
  std::int16_t blueWhole, bluePart;    // the table named BlueFromCb, on (i - 128)
  std::int16_t greenCb;                // GreenFromCb, on (128 - i), below 32768
  std::int16_t greenCr;                // GreenFromCr, on (128 - i)
  std::int16_t redWhole, redPart;      // RedFromCr, on (i - 128)
};

struct ColourTables {
  bool built;
  std::int16_t lumaScale[256];    // floor(clamp(i - 16, 0, 219) * 38154 / 32768)
  std::int16_t blueFromCb[256];   // trunc(66101 (i - 128) / 32768)
  std::int16_t greenFromCb[256];  // trunc(12837 (128 - i) / 32768)
  std::int16_t greenFromCr[256];  // trunc(26639 (128 - i) / 32768)
  std::int16_t redFromCr[256];    // trunc(52299 (i - 128) / 32768)
  // The same values twice, in the low and high half of a word, for the vector unit.
  std::uint32_t blueFromCbPaired[256];
  std::uint32_t greenFromCbPaired[256];
  std::uint32_t greenFromCrPaired[256];
  std::uint32_t redFromCrPaired[256];
  std::uint8_t grayLevel[256];    // 0 up to 16, 255 from 235, else floor(255 (i - 16) / 219)
  std::uint8_t clamp[ClampRange]; // clamp(s, 0, 255) at s - ClampLow
  VectorChromaCoefficients vectorChroma;

  // A copy of the four chroma tables and their paired forms as built, to undo the
  // exchange.
  std::int16_t savedChroma[4][256];
  std::uint32_t savedPaired[4][256];
  bool exchanged;

  // Per-format tables, rebuilt when the format changes. builtFormat is 0xFFFFFFFF
  // before the first build; formatBuilds counts the rebuilds.
  std::uint32_t builtFormat = 0xFFFFFFFFu;
  std::uint32_t formatBuilds;
  std::uint8_t redBits, redShift, greenBits, greenShift, blueBits, blueShift;
  std::uint16_t red16[ClampRange], green16[ClampRange], blue16[ClampRange];  // bits in place
  std::uint32_t red16Doubled[ClampRange], green16Doubled[ClampRange], blue16Doubled[ClampRange];
  std::uint32_t gray32[256];          // GrayLevel * 0x010101
  std::uint16_t gray16[256];          // the gray level in each 16-bit channel
  std::uint32_t gray16Doubled[256];
  std::uint16_t alphaNibble[256];     // (a & 0xF0) << 8, the alpha field of A4 R4 G4 B4
  // Vector constants of the 16-bit gray routines.
  std::int16_t vectorGrayMultiplier;  // 9538 for 5-bit fields, 4769 for 4-bit
  std::int16_t vectorGrayBias;        // 0x7FE0 (maximum 31) or 0x7FF0 (maximum 15)
  std::int16_t vectorLowBits;         // one in the lowest bit of every channel's top field

  // HasVectorUnit as found by the last PrepareColourTables (the processor's vector unit,
  // as the feature mask allows it).
  bool hasVectorUnit;
};

struct ConversionContext;

// Called before every conversion with the SurfaceFormat: probes the cycle counter once,
// builds the context's shared tables on first use, tests the vector unit and takes the
// vector forms in use, and rebuilds the 16-bit channel tables and gray pixels when the
// format differs from the previous call.
void PrepareColourTables(ConversionContext& context, std::uint32_t format);

// Exchanges BlueFromCb with RedFromCr and GreenFromCb with GreenFromCr (and the paired
// copies) unless already exchanged; RestoreChromaTables undoes it.
void ExchangeChromaTables(ColourTables& tables);
void RestoreChromaTables(ColourTables& tables);

// Whether the cycle counter can be read (probed once).
bool HasCycleCounter();

}  // namespace zarn
