// The drawing of a plane's blocks once their values are read: what DecodePlane does at
// once, block by block, and what the band drawer does later from a band's records
// (band_records.h) when the planes of a frame are decoded on several threads.
//
// Every routine writes the block at dst (rows pitch bytes apart) and nothing else.
// Sources (src) are blocks of the reference plane; where a routine says so they must not
// overlap dst.
#pragma once
#include <cstdint>

#include "base/cpu_features.h"
#include "video/block_pixels.h"

namespace zarn {

// count neighbouring 8x8 blocks (8 rows of 8 * count bytes) from src, which does not
// overlap dst.
void CopyBlocks(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pitch, std::uint32_t count);
// The portable form of CopyBlocks.
void CopyBlocksPortable(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pitch, std::uint32_t count);

// The 8x8 block of colour c0, with c1 where bit k of bits[r] is set (row r, column k).
void DrawPattern(std::uint8_t* dst, std::uint32_t pitch, std::uint8_t c0, std::uint8_t c1, const std::uint8_t bits[8]);

// The pixels of block (rows of 8) whose bit 8 * row + column is set in written.
void DrawPartial(std::uint8_t* dst, std::uint32_t pitch, const std::uint8_t block[64], std::uint64_t written);

// A transform block: coef in raster order (coef[0] the DC value), the quantizer row q
// and the coefficients' CoefficientFlag bits (0: the DC alone).
void DrawIntra(std::uint8_t* dst, std::uint32_t pitch, const std::int16_t coef[64], const std::int32_t q[64],
               std::uint32_t nonzero);
// The same added to the block at src, bytewise modulo 256.
void DrawInter(std::uint8_t* dst, std::uint32_t pitch, const std::uint8_t* src, const std::int16_t coef[64],
               const std::int32_t q[64], std::uint32_t nonzero);
// The block at src with residue (coded order) added at the coefficients' places.
void DrawResidue(std::uint8_t* dst, std::uint32_t pitch, const std::uint8_t* src, const std::int8_t residue[64]);
// A Doubled intra transform block: its 8x8 pixels as 2x2 squares of the 16x16 area.
void DrawDoubledIntra(std::uint8_t* dst, std::uint32_t pitch, const std::int16_t coef[64], const std::int32_t q[64],
                      std::uint32_t nonzero);

// The vector forms of the block moves (video/x86/), null where the processor has none.
using CopyBlocksRoutine = void (*)(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pitch,
                                   std::uint32_t count);
struct BlockRoutines {
  CopyBlocksRoutine copyBlocks;
};

extern constinit RoutineTable<BlockRoutines> videoBlockRoutines;
inline const BlockRoutines& VideoBlockRoutines() { return videoBlockRoutines.Get(); }
// The copy to use, for a caller that looks it up once for many blocks.
inline CopyBlocksRoutine CopyBlocksRoutineOf(const BlockRoutines& r) {
  return r.copyBlocks ? r.copyBlocks : &CopyBlocksPortable;
}

#if defined(ZARN_X86_FORMS)
void CopyBlocksAvx2(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pitch, std::uint32_t count);
void CopyBlocksAvx512(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pitch, std::uint32_t count);
#endif

}  // namespace zarn
